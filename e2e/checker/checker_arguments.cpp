// The checker's own command line (see checker_arguments.h).
#include "checker_arguments.h"

#include <cstdlib>

namespace e2e {

bool ParseArguments(int argc, const char* const* argv, CheckerArguments& arguments, std::string& error) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--") {
      ++i;
      break;
    }
    const bool hasValue = i + 1 < argc;
    if (name == "--self-test") {
      arguments.selfTest = true;
    } else if (name == "--scaled") {
      arguments.scaled = true;
    } else if (name == "--bilinear" && hasValue) {
      arguments.bilinearBound = std::atof(argv[++i]);
    } else if (name == "--bmp" && hasValue) {
      arguments.bmpPath = argv[++i];
    } else if (name == "--reference" && hasValue) {
      arguments.referencePath = argv[++i];
    } else if (name == "--baseline-output" && hasValue) {
      arguments.baselinePath = argv[++i];
    } else if (name == "--output" && hasValue) {
      arguments.outputPath = argv[++i];
    } else if (name == "--exit-code" && hasValue) {
      arguments.exitCode = std::atoi(argv[++i]);
    } else if (name == "--file-video" && hasValue) {
      arguments.fileVideo = argv[++i];
    } else if (name == "--file-frames" && hasValue) {
      arguments.fileFrames = std::atoi(argv[++i]);
    } else if (name == "--expect-error" && hasValue) {
      arguments.expectedError = argv[++i];
    } else if (name == "--log" && hasValue) {
      arguments.logPath = argv[++i];
    } else if (name == "--surface-format" && hasValue) {
      arguments.surfaceFormat = argv[++i];
    } else if (name == "--d3d9-trace" && hasValue) {
      arguments.tracePath = argv[++i];
    } else if (name == "--drawn-by" && hasValue) {
      arguments.drawnBy = argv[++i];
    } else if (name == "--d3d9" && hasValue) {
      arguments.d3d9 = argv[++i];
    } else {
      error = "unknown argument " + name;
      return false;
    }
  }
  for (; i < argc; ++i) arguments.playerArguments.emplace_back(argv[i]);
  return true;
}

}  // namespace e2e
