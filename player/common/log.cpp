// The player's diagnostic log on standard error, and HRESULTs written as text.
#include "common/log.h"

#include <cstdarg>
#include <cstdio>

namespace play {
namespace {
bool verbose = false;
}

std::string HexResult(HRESULT hr) {
  char text[16];
  // The cast keeps a failure code, negative as an HRESULT, at eight hex digits; with "0x" and the
  // terminator that takes 11 of the 16 bytes.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

bool Verbose() { return verbose; }
void SetVerbose(bool on) { verbose = on; }

// Writes whether or not verbose is set. Text beyond 1023 characters is cut off, and the time shown
// is in milliseconds, starting again from 0 every 100 seconds.
void Log(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "[vexturn-play %5lu] %s\n", static_cast<unsigned long>(GetTickCount() % 100000u), line);
  std::fflush(stderr);
}

void PrintLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::putchar('\n');
  std::fflush(stdout);
}

}  // namespace play
