// The player's diagnostic log on standard error (--verbose).
#include <cstdarg>
#include <cstdio>

#include "common/com_ref.h"

namespace play {
namespace {
bool verbose = false;
}

bool Verbose() { return verbose; }
void SetVerbose(bool on) { verbose = on; }

void Log(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "[vexturn-play %5lu] %s\n", static_cast<unsigned long>(GetTickCount() % 100000u), line);
  std::fflush(stderr);
}

}  // namespace play
