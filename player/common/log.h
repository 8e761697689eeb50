// The player's diagnostic log on standard error, and HRESULTs as the log and the
// result lines write them.
#pragma once

#include "common/windows_headers.h"

#include <string>

namespace play {

// "0x8007000E"
std::string HexResult(HRESULT hr);

// Diagnostics go to standard error, one line each; standard output keeps the results.
#if defined(__GNUC__)
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
void Log(const char* format, ...);
#endif
bool Verbose();
void SetVerbose(bool on);

// A result line on standard output, for the checker: the line, a newline, flushed
// at once so that it is there however the process ends.
#if defined(__GNUC__)
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
void PrintLine(const char* format, ...);
#endif

}  // namespace play
