// The checker's own command line (what each option asks: check_main.cpp); the
// player's arguments follow "--".
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct CheckerArguments {
  bool selfTest = false;
  std::string outputPath;    // the player's report
  std::string baselinePath;  // the renderer's own presenter's report of the same playlist
  int exitCode = -1;         // the player's
  std::string bmpPath, logPath;
  std::string referencePath;
  bool scaled = false;
  double bilinearBound = -1.0;  // below 0: not compared bilinearly
  // A video file: its frame size and frame count, the format its stream arrives in,
  // or the refusal expected.
  std::string fileVideo;
  int fileFrames = 0;
  std::string surfaceFormat;
  std::string expectedError;
  std::string tracePath, drawnBy;  // Wine's Direct3D 9 call trace and the ways the frames must be drawn
  // The renderer's own presenter's screenshot of the same frame in the same window,
  // and how many levels each channel may differ from it.
  std::string windowReferencePath;
  int windowLevels = 0;
  // A YUV file's first frame as ffmpeg decodes it: its raw 4:2:0 samples, which the
  // checker converts itself, and ffmpeg's own RGB picture of it.
  std::string sourceYuvPath, sourceRgbPath;
  // The upright picture compared with is the checker's own conversion of
  // --source-yuv, its chroma interpolated (source_yuv.h), instead of --reference.
  bool referenceConverted = false;
  std::string d3d9 = "wined3d";
  std::vector<std::string> playerArguments;
};

// False with a message for an argument it does not know (or one without its value).
bool ParseArguments(int argc, const char* const* argv, CheckerArguments& arguments, std::string& error);

}  // namespace e2e
