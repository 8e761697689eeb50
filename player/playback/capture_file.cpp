// Writing a capture's DIB to a BMP file, as a host would.
#include "playback/capture_file.h"

#include <cstring>

#include "common/bmp_file.h"

namespace play {
namespace {

// The header VexturnCapture promises: 40 bytes, bottom-up, 32 bits, BI_RGB, and
// biSizeImage the rows' bytes.
bool IsPackedDib(const BITMAPINFOHEADER& header) {
  return header.biSize == sizeof(BITMAPINFOHEADER) && header.biWidth > 0 && header.biHeight > 0 &&
         header.biPlanes == 1 && header.biBitCount == 32 && header.biCompression == BI_RGB &&
         static_cast<unsigned long long>(header.biSizeImage) ==
             static_cast<unsigned long long>(header.biWidth) * static_cast<unsigned long long>(header.biHeight) * 4u;
}

double Microseconds(const CallSpan& span) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(span.end - span.start) * 1e6 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

CaptureResult CaptureToFile(const PresenterLibrary& library, IVMRSurfaceAllocator9* allocator, UINT32 what,
                            const std::string& path) {
  CaptureResult result;
  BYTE* dib = nullptr;
  result.call.start = CounterNow();
  result.hr = library.Capture(allocator, what, &dib);
  result.call.end = CounterNow();
  result.microseconds = Microseconds(result.call);
  if (FAILED(result.hr)) {
    // The library promises no DIB on failure: one handed over anyway is a fault of
    // its, reported, and freed all the same.
    if (dib != nullptr) {
      CoTaskMemFree(dib);
      result.hr = E_UNEXPECTED;
    }
    return result;
  }
  if (dib == nullptr) {
    result.hr = E_POINTER;
    return result;
  }
  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib, sizeof header);
  if (!IsPackedDib(header)) {
    result.hr = E_FAIL;
  } else {
    result.width = header.biWidth;
    result.height = header.biHeight;
    if (!WriteBmpFile(path, header, dib + sizeof header, header.biSizeImage)) result.hr = E_FAIL;
  }
  CoTaskMemFree(dib);
  return result;
}

}  // namespace play
