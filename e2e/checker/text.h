// printf-style formatting into a std::string, for the checker's verdicts.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace e2e {

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace e2e
