// The player's report: every line it prints on its standard output, read once into
// one record that every check takes its part from. The renderer's own presenter's
// run of a playlist (--baseline-output) prints the same kind of file.
//
// The lines, one kind a line:
//   load_hr=0x...                                  LoadVexturn's answer
//   cannot play PATH: REASON (0x...)               the player refused a file
//   repaints drawn=N nothing=N failed=N ...        VexturnRepaint's answers (--repaint)
//   window=K presented=N failed=N last_hr=0x... status=S
//                                                  one window of several (--windows N)
//   window_closed frame=F presented_before=N failed_before=N begun_by_close=N
//                                                  the window destroyed while the graph ran
//   cycle=K status=S presented=N private_kb=N      one cycle of a playlist (--cycles N)
//   platform format=F display=D texture=0|1 offscreen=0|1 conversion=0|1 [helper_refuses=1]
//   probe format=F path=texture|copy red=R,G,B green=... blue=... yellow=... (or failed=0x...)
//   device caps2=0x.. dynamic_textures=0|1 ...     the device's answers, after each platform line
//   helper flags=0x... asked=N made=N hr=0x... size=WxH pool=P made_pool=P
//                                                  one AllocateSurfaceHelper call
//   allocation flags=0x... asked=N made=N hr=0x... one InitializeDevice
//   request_worst export=NAME calls=N worst_us=N   a request export's slowest call (--request-storm)
// and last the summary: presented=N failed=N last_hr=0x..., or a host's end_hr=0x...
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "bitmap.h"
#include "report_fields.h"

namespace e2e {

// What the platform answered about a format.
struct PlatformAnswers {
  PlatformAnswers(bool seen_ = false, std::string format_ = {}, std::string display_ = {}, bool texture_ = false,
                  bool offscreen_ = false, bool conversion_ = false, bool helperRefuses_ = false,
                  std::string deviceLine_ = {})
      : seen(seen_), format(std::move(format_)), display(std::move(display_)), texture(texture_),
        offscreen(offscreen_), conversion(conversion_), helperRefuses(helperRefuses_),
        deviceLine(std::move(deviceLine_)) {}
  bool seen;
  std::string format, display;
  bool texture, offscreen, conversion;
  bool helperRefuses;      // the scripted helper refuses textures of this format itself
  std::string deviceLine;  // the device's answers printed after it (platform_answers.h reads them)
};

// The probe's names of the pattern's quadrants, in the order of ProbedWay::colours.
inline constexpr const char* kQuadrantNames[4] = {"red", "green", "blue", "yellow"};

// What the platform makes of the pattern's colours on one way the presenter can take.
struct ProbedWay {
  bool seen = false;
  bool failed = false;  // "... path=P failed=0x..."
  Rgb colours[4];       // red, green, blue and yellow quadrants
};
struct FormatProbe {
  ProbedWay texture, copy;
};

// One InitializeDevice as printed: the answers about its format, its probes, the
// helper calls and the allocation's own line.
struct AllocationGroup {
  PlatformAnswers platform;
  FormatProbe probe;
  std::vector<SurfaceRequest> helperCalls;
  SurfaceRequest allocation;
  bool allocationSeen = false;
};

struct WindowLine {
  int number = 0;
  long presented = -1;
  long failed = -1;
  unsigned long lastHr = 0;
  int status = -1;
};

struct ClosedLine {
  bool seen = false;
  int frame = -1;
  long presentedBefore = -1;
  long failedBefore = -1;
  long begunByClose = -1;  // frames begun once the window was gone (some may have been under way)
};

struct CycleLine {
  int cycle = 0;
  int status = -1;
  long presented = -1;
  long privateKb = -1;
};

struct RequestWorst {
  std::string exportName;
  long calls = -1;    // -1: not a count
  long worstUs = -1;  // microseconds; -1: not a count
  long slow = -1;     // calls above the player's 2 ms; -1: not a count
};

// "capture frame=F what=picture|frame hr=0x... width=W height=H us=U": one
// VexturnCapture, in the order made.
struct CaptureLine {
  int frame = -1;
  std::string what;
  unsigned long hr = 0;
  long width = 0, height = 0;
  double microseconds = -1;
};

struct PlayerReport {
  bool haveLoad = false;
  unsigned long loadHr = 0;
  std::vector<std::string> refusals;  // "cannot play ..." lines
  // The last line.
  bool haveSummary = false;
  long presented = -1, failed = -1;
  unsigned long lastHr = 0;
  bool hostOnly = false;  // end_hr=0x...: the host's outcome, no count of PresentImage answers
  bool haveRepaints = false;
  int repaintsDrawn = 0, repaintsEmpty = 0, repaintsFailed = 0;
  std::vector<WindowLine> windows;
  ClosedLine closed;  // the last such line
  std::vector<CycleLine> cycles;
  // In the order printed; a helper call before any platform answers starts a group
  // of its own.
  std::vector<AllocationGroup> allocations;
  std::vector<RequestWorst> requestWorst;
  std::vector<CaptureLine> captures;
};

// False when the file cannot be opened (the report is then empty).
bool ReadPlayerReport(const std::string& path, PlayerReport& report);
PlayerReport ReadPlayerReport(std::istream& in);

}  // namespace e2e
