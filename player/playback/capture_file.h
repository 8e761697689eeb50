// A capture as a host makes one: VexturnCapture, the packed DIB written to a BMP
// file (a BITMAPFILEHEADER in front of the DIB as it came), then CoTaskMemFree.
#pragma once

#include "common/windows_headers.h"

#include <string>

#include "stand_ins/presenter_library.h"
#include "timing/call_spans.h"

namespace play {

struct CaptureResult {
  HRESULT hr = E_FAIL;  // VexturnCapture's answer, or the file's failure
  long width = 0;       // the DIB's, 0 when there was none
  long height = 0;
  double microseconds = 0;  // the VexturnCapture call alone, timed with QueryPerformanceCounter
  CallSpan call;            // when that call began and ended
};

// Writes nothing unless the call succeeded; a DIB whose header is not the packed
// 32-bit one promised, or a file that cannot be written, answers E_FAIL.
CaptureResult CaptureToFile(const PresenterLibrary& library, IVMRSurfaceAllocator9* allocator, UINT32 what,
                            const std::string& path);

}  // namespace play
