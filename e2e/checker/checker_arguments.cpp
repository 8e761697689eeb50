// The checker's own command line (see checker_arguments.h).
#include "checker_arguments.h"

#include <cstddef>
#include <cstdlib>

namespace e2e {
namespace {

// The options, by the kind of their value: each sets one field.
template <typename T>
struct Option {
  const char* name;
  T CheckerArguments::*field;
};
const Option<bool> kFlagOptions[] = {
    {"--self-test", &CheckerArguments::selfTest},
    {"--scaled", &CheckerArguments::scaled},
    {"--reference-converted", &CheckerArguments::referenceConverted},
};
const Option<std::string> kTextOptions[] = {
    {"--bmp", &CheckerArguments::bmpPath},
    {"--reference", &CheckerArguments::referencePath},
    {"--baseline-output", &CheckerArguments::baselinePath},
    {"--output", &CheckerArguments::outputPath},
    {"--file-video", &CheckerArguments::fileVideo},
    {"--expect-error", &CheckerArguments::expectedError},
    {"--log", &CheckerArguments::logPath},
    {"--surface-format", &CheckerArguments::surfaceFormat},
    {"--d3d9-trace", &CheckerArguments::tracePath},
    {"--drawn-by", &CheckerArguments::drawnBy},
    {"--window-reference", &CheckerArguments::windowReferencePath},
    {"--d3d9", &CheckerArguments::d3d9},
    {"--source-yuv", &CheckerArguments::sourceYuvPath},
    {"--source-rgb", &CheckerArguments::sourceRgbPath},
};
const Option<int> kIntegerOptions[] = {
    {"--exit-code", &CheckerArguments::exitCode},
    {"--file-frames", &CheckerArguments::fileFrames},
    {"--window-levels", &CheckerArguments::windowLevels},
};
const Option<double> kRealOptions[] = {
    {"--bilinear", &CheckerArguments::bilinearBound},
};

// Sets the field of the option called `name` to `value`; false when none is.
template <typename T, std::size_t N>
bool SetNamed(const Option<T> (&options)[N], const std::string& name, T value, CheckerArguments& arguments) {
  for (const Option<T>& option : options) {
    if (name != option.name) continue;
    arguments.*option.field = value;
    return true;
  }
  return false;
}

// Reads the option at argv[i] and its value (moving i onto it); false for one it
// does not know or one without its value.
bool ReadOption(int argc, const char* const* argv, int& i, CheckerArguments& arguments) {
  const std::string name = argv[i];
  if (SetNamed(kFlagOptions, name, true, arguments)) return true;
  if (i + 1 >= argc) return false;
  const char* const value = argv[i + 1];
  const bool known = SetNamed(kTextOptions, name, std::string(value), arguments) ||
                     SetNamed(kIntegerOptions, name, std::atoi(value), arguments) ||
                     SetNamed(kRealOptions, name, std::atof(value), arguments);
  if (known) ++i;
  return known;
}

}  // namespace

bool ParseArguments(int argc, const char* const* argv, CheckerArguments& arguments, std::string& error) {
  int i = 1;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (!ReadOption(argc, argv, i, arguments)) {
      error = "unknown argument " + std::string(argv[i]);
      return false;
    }
  }
  for (++i; i < argc; ++i) arguments.playerArguments.emplace_back(argv[i]);
  return true;
}

}  // namespace e2e
