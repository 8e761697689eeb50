// Reading the window's client area back from the screen into a BMP file.
#include "window/screenshot.h"

#include <cstdio>
#include <vector>

#include "common/bmp_file.h"
#include "common/com_ref.h"
#include "common/log.h"

namespace play {

bool SaveClientScreenshot(HWND window, const std::string& path, std::string& error) {
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) {
    error = "the client area is empty";
    return false;
  }
  POINT origin{0, 0};
  ClientToScreen(window, &origin);

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files are
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr && bits != nullptr;
  if (ok) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT) != FALSE;
    GdiFlush();
    SelectObject(memory, previous);
    if (!ok) error = "BitBlt from the screen failed (error " + std::to_string(GetLastError()) + ")";
  } else {
    error = "no bitmap for the screenshot";
  }

  if (ok) {
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3u + 3u) & ~3u;
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    BITMAPINFOHEADER header = info.bmiHeader;
    header.biSizeImage = imageBytes;
    ok = WriteBmpFile(path, header, bits, imageBytes);
    if (!ok) error = "cannot write " + path;
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// Call it on the window's own thread: the 200 ms wait dispatches that thread's messages, which
// lets pending repaints run before the capture.
bool SaveShownScreenshot(PlayerWindow& window, const std::string& path) {
  // The window has been on top since it was made (raising it now would, on some
  // platforms, show its background in place of the last picture).
  SleepPumping(200);
  std::string error;
  if (!SaveClientScreenshot(window.Handle(), path, error)) {
    Log("no screenshot: %s", error.c_str());
    return false;
  }
  const SIZE size = window.ClientSize();
  Log("screenshot %ldx%ld saved to %s", static_cast<long>(size.cx), static_cast<long>(size.cy), path.c_str());
  return true;
}

}  // namespace play
