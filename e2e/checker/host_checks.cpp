#include "host_checks.h"

#include <cstdio>

namespace e2e {
namespace {

// HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE): a frame for a window that is gone.
constexpr unsigned long kWindowGone = 0x80070578ul;

// Always passes four longs, so a format may use fewer but each conversion must be a long one (%ld,
// %lX); text beyond 255 characters is cut.
std::string Text(const char* format, long a, long b, long c = 0, long d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

}  // namespace

Findings CheckClosedWindow(const Case& c, const ClosedLine& closed, long presented, long failed,
                           unsigned long lastHr, int exitCode) {
  Findings findings;
  findings.push_back({exitCode == 0, Text("player exit code %ld: it tore the graph down and ended by itself", exitCode, 0)});
  findings.push_back({closed.seen && closed.frame == c.closeWindowAt,
                      Text("window closed before frame %ld (expected %ld)", closed.frame, c.closeWindowAt)});
  // Without a full line the counts below are no readings, so the comparisons would say nothing.
  if (!closed.seen) return findings;
  findings.push_back({closed.presentedBefore >= c.closeWindowAt && closed.failedBefore == 0,
                      Text("%ld frames presented and %ld failed before the close, expected at least %ld and none",
                           closed.presentedBefore, closed.failedBefore, c.closeWindowAt)});
  // The renderer's thread presents while the host destroys the window: a frame under
  // way meanwhile may find the window either way, but no frame begun after the
  // window was gone may be drawn, and at least one such frame must have come.
  const long begunAfter = presented + failed - closed.begunByClose;
  // With 12 presented, 5 failed and 13 begun by the close, 17 - 13 = 4 frames began afterwards; 12
  // <= 13 holds, the 13th having been under way and refused.
  findings.push_back({presented <= closed.begunByClose,
                      Text("%ld frames answered with success, %ld had begun by the close: none begun later was drawn",
                           presented, closed.begunByClose)});
  findings.push_back({begunAfter >= 1 && failed > closed.failedBefore,
                      Text("%ld frames begun after the close reached the presenter and were refused, expected at least %ld",
                           begunAfter, 1)});
  // With no failure lastHr tells nothing about the closed window, and the finding above has
  // already failed.
  if (failed > 0) {
    findings.push_back({lastHr == kWindowGone,
                        Text("frames after the close answer 0x%08lX, expected 0x%08lX (the window is gone)",
                             static_cast<long>(lastHr), static_cast<long>(kWindowGone))});
  }
  return findings;
}

std::string NumberedPath(const std::string& path, int number) {
  const std::size_t slash = path.find_last_of("\\/");
  std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "out.d/screen" has no extension and
  // becomes "out.d/screen-2", the number going at the end.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

}  // namespace e2e
