/*
 * Reads a call trace line by line, tallies StretchRect and DrawPrimitive calls in a running count,
 * and closes that count as one frame at each Present outside the probe. The finished frames then
 * give a note with the lowest and highest counts and one verdict on the expected drawing path. A
 * trace that cannot be opened or yields no frame returns a single failed finding instead.
 */
#include "drawing_path.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "text.h"

namespace e2e {
namespace {

struct FrameCalls {
  int stretches = 0;
  int draws = 0;
};

bool Contains(const std::string& line, const char* call) { return line.find(call) != std::string::npos; }

}  // namespace

// Leaves `path` unchanged when the text is neither word.
bool ParseDrawingPath(const std::string& text, DrawingPath& path) {
  if (text == "copy") {
    path = DrawingPath::kCopy;
  } else if (text == "quad") {
    path = DrawingPath::kQuad;
  } else {
    return false;
  }
  return true;
}

Findings CheckDrawingPath(const std::string& path, DrawingPath expected) {
  Findings findings;
  std::ifstream in(path);
  if (!in) return {Finding{false, "the Direct3D 9 call trace cannot be read: " + path}};
  // Each trace line names the entry point; the calls of a frame end with its Present.
  std::vector<FrameCalls> frames;
  FrameCalls current;
  std::string line;
  bool probing = false;  // the player's probe of the platform, on the presenter's device: no frame's
  while (std::getline(in, line)) {
    // Tested before the trace filter, so the markers work on lines without "trace:d3d9:". Calls
    // between them, a Present included, are not counted.
    if (Contains(line, "] probe: begin")) probing = true;
    if (Contains(line, "] probe: end")) probing = false;
    if (probing || line.find("trace:d3d9:") == std::string::npos) continue;
    // The space after the name ends it, so that a longer name such as DrawPrimitiveUP does not
    // match DrawPrimitive below.
    if (Contains(line, ":d3d9_device_StretchRect ")) {
      ++current.stretches;
    } else if (Contains(line, ":d3d9_device_DrawPrimitive ")) {
      ++current.draws;
    } else if (Contains(line, ":d3d9_device_Present ") || Contains(line, ":d3d9_device_PresentEx ")) {
      // Calls after the last Present stay in `current` and are not judged.
      frames.push_back(current);
      current = FrameCalls{};
    }
  }
  if (frames.empty()) return {Finding{false, "no Present in the Direct3D 9 call trace " + path}};

  // Needs at least one frame for front(), which the return above ensures.
  const auto range = [&](int FrameCalls::*field) {
    int low = frames.front().*field, high = low;
    for (const FrameCalls& frame : frames) {
      low = std::min(low, frame.*field);
      high = std::max(high, frame.*field);
    }
    return Format("%d..%d", low, high);
  };
  findings.push_back(Note(Format("d3d9 trace: %zu frames presented, per frame StretchRect %s, DrawPrimitive %s",
                                 frames.size(), range(&FrameCalls::stretches).c_str(),
                                 range(&FrameCalls::draws).c_str())));
  std::size_t other = 0;
  for (const FrameCalls& frame : frames) {
    const bool copied = frame.draws == 0 && frame.stretches == 1;
    // One draw with one StretchRect is a quad and not a copy; a frame with neither call fails both
    // tests.
    const bool quad = frame.draws == 1 && frame.stretches <= 1;
    other += (expected == DrawingPath::kCopy ? copied : quad) ? 0 : 1;
  }
  findings.push_back(Finding{
      other == 0, expected == DrawingPath::kCopy
                      ? Format("every frame copied onto the back buffer (one StretchRect, no DrawPrimitive): %zu of "
                               "%zu frames otherwise",
                               other, frames.size())
                      : Format("every frame drawn as the quad (one DrawPrimitive): %zu of %zu frames otherwise", other,
                               frames.size())});
  return findings;
}

}  // namespace e2e
