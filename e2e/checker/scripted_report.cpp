/*
 * Works out from the device's answers which way a case's frames must take, and checks the scripted
 * renderer's printed requests against that way. ScriptedReportOf first flattens the player's
 * groups into one report; ExpectedPath then picks the way from the case and the platform's
 * answers, without looking at the requests themselves. CheckSurfaceRequests takes both and matches
 * helper calls to allocations purely by their position, so the printed order has to survive up to
 * there. CheckFailureOutcome judges the exit code and frame counts for the ways that show nothing.
 * The self-test runs made-up requests through ExpectedPath and CheckSurfaceRequests.
 */
#include "scripted_report.h"

#include <cstdio>

#include "platform_answers.h"

namespace e2e {
namespace {

// Single bits, combined with | and compared as whole values below: a render target that is a
// texture is 0x5, an offscreen request with the texture bit 0xC.
constexpr unsigned long kRenderTarget = 0x1, kTexture = 0x4, kOffscreen = 0x8;

// Describes one request for a finding's text. The pools are added only when the request names one,
// so a report without pools keeps the short form; snprintf cuts the text to the buffer should the
// numbers ever run long.
std::string RequestText(const SurfaceRequest& request) {
  char text[96];
  std::snprintf(text, sizeof text, "flags 0x%lX, asked %ld, made %ld, %s", request.flags, request.asked, request.made,
                Hex(request.hr).c_str());
  if (request.pool.empty()) return text;
  return std::string(text) + ", pool " + request.pool + ", made in " + request.madePool;
}

// The flags of the first helper call: the renderer's, with the texture flag that
// the library adds.
unsigned long FirstRequestFlags(const Case& c) {
  // Mixing is decided before the format is looked at, so a mixing case expects 0x5 for YUV formats
  // too. Otherwise rgb32 gives 0x4 and another format, such as yv12, 0xC.
  if (c.mixing) return kRenderTarget | kTexture;
  return c.format == "rgb32" ? kTexture : kOffscreen | kTexture;
}

}  // namespace

// Helper calls and allocations are appended group by group and never sorted, because
// CheckSurfaceRequests finds an allocation's calls by index alone.
ScriptedReport ScriptedReportOf(const std::vector<AllocationGroup>& groups) {
  ScriptedReport report;
  for (const AllocationGroup& group : groups) {
    // The first answers seen stay: a later group that has its own does not replace them, so one
    // path is expected for the whole run.
    if (group.platform.seen && !report.platform.seen) report.platform = group.platform;
    report.helperCalls.insert(report.helperCalls.end(), group.helperCalls.begin(), group.helperCalls.end());
    // A group without an allocation still leaves its helper calls in the report. The surplus then
    // shows as a wrong number of calls per InitializeDevice.
    if (group.allocationSeen) report.allocations.push_back(group.allocation);
  }
  return report;
}

// The order of the tests is the order of preference, and each one relies on those before it having
// said no. Moving one changes which path a device with several abilities is expected to take.
ScriptedPath ExpectedPath(const Case& c, const PlatformAnswers& platform) {
  if (c.mixing) {
    // Render targets get no fallback: refused or impossible, the allocation fails.
    return !c.refuseRenderTargets && platform.texture ? ScriptedPath::Texture : ScriptedPath::RenderTargetsRefused;
  }
  const std::string size = std::to_string(c.video.width) + "x" + std::to_string(c.video.height);
  // Asked before textures are considered, so a format that the library converts is expected as
  // Converted even where the device would offer textures. The frame size matters: in the self-test
  // yv12 at 321x241 is not converted on a device that converts it at the default size, and goes on
  // to CopyTexture.
  if (LibraryConverts(platform, kOffscreen, size)) return ScriptedPath::Converted;
  // A texture format that the device supports is not enough: when the helper refuses all the same,
  // the offscreen fallback is expected.
  if (platform.texture && !platform.helperRefuses) return ScriptedPath::Texture;
  if (!platform.offscreen) return ScriptedPath::NoSurfaces;
  return platform.conversion ? ScriptedPath::CopyTexture : ScriptedPath::FramesFail;
}

// The switch has no default, which lets a compiler that warns about unhandled enumerators point
// here when a path is added. The text after it answers only for a value outside the enumeration.
const char* PathText(ScriptedPath path) {
  switch (path) {
    case ScriptedPath::Texture: return "drawn from the texture surfaces";
    case ScriptedPath::Converted: return "offscreen surfaces in system memory, converted by the library";
    case ScriptedPath::CopyTexture: return "offscreen surfaces converted into the copy texture";
    case ScriptedPath::RenderTargetsRefused: return "render targets refused: InitializeDevice fails, no fallback";
    case ScriptedPath::NoSurfaces: return "no surfaces of the format: InitializeDevice fails";
    case ScriptedPath::FramesFail: return "offscreen surfaces that cannot be converted: every frame fails";
  }
  return "?";
}

// The other three are the paths CheckFailureOutcome judges: two where InitializeDevice fails, and
// FramesFail, where the surfaces are made and only presenting fails. A new path that shows frames
// has to be added here by hand.
bool PathShowsFrames(ScriptedPath path) {
  return path == ScriptedPath::Texture || path == ScriptedPath::Converted || path == ScriptedPath::CopyTexture;
}

// Checks the counts first, then each allocation with its own helper calls. `path` must come from
// the same case as `c`, since the flags, the number of buffers and the reason for a refusal are
// read from there.
Findings CheckSurfaceRequests(const Case& c, const ScriptedReport& report, ScriptedPath path, int allocations) {
  Findings findings;
  const bool allocationFails = path == ScriptedPath::RenderTargetsRefused || path == ScriptedPath::NoSurfaces;
  // A failed first allocation ends the run, so no later one can follow and `allocations` is not
  // used for those paths.
  const int wanted = allocationFails ? 1 : allocations;
  const long buffers = c.buffers;
  findings.push_back({static_cast<int>(report.allocations.size()) == wanted,
                      "InitializeDevice calls: " + std::to_string(report.allocations.size()) + ", expected " +
                          std::to_string(wanted)});
  // Each allocation: one helper call for textures, two for the fallback.
  const bool oneCall = path == ScriptedPath::Texture || path == ScriptedPath::Converted ||
                       path == ScriptedPath::RenderTargetsRefused;
  // Also the stride with which the loop below steps through the helper calls.
  const std::size_t perAllocation = oneCall ? 1 : 2;
  findings.push_back({report.helperCalls.size() == perAllocation * report.allocations.size(),
                      "AllocateSurfaceHelper calls: " + std::to_string(report.helperCalls.size()) + ", " +
                          std::to_string(perAllocation) + " for each InitializeDevice"});
  // The loop indexes by position, so a wrong total would pair calls with the wrong allocation or
  // read past the end. A wrong number of allocations does not stop here: those that are there are
  // still checked.
  if (report.helperCalls.size() != perAllocation * report.allocations.size()) return findings;

  for (std::size_t i = 0; i < report.allocations.size(); ++i) {
    const SurfaceRequest& allocation = report.allocations[i];
    // With two calls for each allocation, the second allocation (i = 1) owns calls 2 and 3.
    const SurfaceRequest& first = report.helperCalls[i * perAllocation];
    const std::string which = "allocation " + std::to_string(i + 1) + ": ";
    if (path == ScriptedPath::Converted) {
      // The flags are compared whole, so a request that still carries the texture bit fails even
      // though it asks for offscreen surfaces as well.
      findings.push_back({first.flags == kOffscreen && first.asked == buffers && first.pool == "systemmem",
                          which + "the helper call (" + RequestText(first) + ") asks for " + std::to_string(buffers) +
                              " offscreen surfaces in system memory, flags " + Hex(kOffscreen)});
      // The pool that was used is checked apart from the pool that was asked for: a request for
      // systemmem answered from default passes the finding above and fails this one.
      findings.push_back({first.hr == 0 && first.made == buffers && first.madePool == "systemmem",
                          which + "offscreen surfaces made in system memory: " + RequestText(first)});
      findings.push_back({allocation.hr == 0 && allocation.asked == buffers && allocation.made == buffers,
                          which + "InitializeDevice made all the buffers: " + RequestText(allocation)});
      continue;
    }
    findings.push_back({first.flags == FirstRequestFlags(c) && first.asked == buffers,
                        which + "first helper call (" + RequestText(first) + ") asks for " + std::to_string(buffers) +
                            " with flags " + Hex(FirstRequestFlags(c))});
    if (path == ScriptedPath::RenderTargetsRefused) {
      const bool refusedByUs = c.refuseRenderTargets;
      // The exact code is demanded only when the case itself has the render targets refused. When
      // the device cannot make them, its own failure may be any code.
      findings.push_back({Failed(first.hr) && (!refusedByUs || first.hr == kRenderTargetsRefusedHr),
                          which + "the helper refused the render targets (" + Hex(first.hr) + ")"});
      // The helper's code has to come through InitializeDevice unchanged; another failure code in
      // its place is judged wrong.
      findings.push_back({allocation.hr == first.hr, which + "InitializeDevice answered " + Hex(allocation.hr) +
                                                         ", the helper's own failure"});
      continue;
    }
    if (path == ScriptedPath::Texture) {
      findings.push_back({first.hr == 0 && first.made == buffers, which + "textures made: " + RequestText(first)});
    } else {
      const SurfaceRequest& second = report.helperCalls[i * perAllocation + 1];
      // Derived from the first request and not from the case: the texture bit goes, the offscreen
      // bit is set and other bits stay. 0xC becomes 0x8, and 0x4 becomes 0x8 too.
      const unsigned long offscreenFlags = (first.flags & ~kTexture) | kOffscreen;
      findings.push_back({Failed(first.hr) && first.made == 0, which + "textures refused: " + RequestText(first)});
      // The fallback asks for the count again, whatever the first answer wrote back.
      findings.push_back({second.flags == offscreenFlags && second.asked == buffers,
                          which + "the fallback (" + RequestText(second) + ") asks for " + std::to_string(buffers) +
                              " offscreen surfaces, flags " + Hex(offscreenFlags)});
      // Here both calls fail, and InitializeDevice must answer with the second failure, not with
      // the refusal of the textures. The check for complete buffers below does not apply, hence
      // the `continue`.
      if (path == ScriptedPath::NoSurfaces) {
        findings.push_back({Failed(second.hr) && allocation.hr == second.hr,
                            which + "InitializeDevice answered " + Hex(allocation.hr) + ", the fallback's failure"});
        continue;
      }
      findings.push_back({second.hr == 0 && second.made == buffers, which + "offscreen surfaces made"});
    }
    // Reached by Texture, CopyTexture and FramesFail. The last belongs here because its allocation
    // succeeds; its failure comes only when frames are presented.
    findings.push_back({allocation.hr == 0 && allocation.asked == buffers && allocation.made == buffers,
                        which + "InitializeDevice made all the buffers: " + RequestText(allocation)});
  }
  return findings;
}

// Tells two kinds of failure apart by the exit code: 0 when the player ran to its end with every
// frame failing, 1 when it never got surfaces.
Findings CheckFailureOutcome(ScriptedPath path, int exitCode, long presented, long failed, unsigned long lastHr,
                             int presentCalls) {
  // All the present calls must have failed, not just some, and the last answer must be a failure
  // code, so a run that made no calls does not pass on 0 of 0 alone.
  if (path == ScriptedPath::FramesFail) {
    return {{exitCode == 0, "player exit code " + std::to_string(exitCode)},
            {presented == 0 && failed == presentCalls && Failed(lastHr),
             "every PresentImage failed: " + std::to_string(failed) + " of " + std::to_string(presentCalls) +
                 ", last answer " + Hex(lastHr)}};
  }
  // The allocation failed before the first frame: the player reports it and stops.
  return {{exitCode == 1, "player exit code " + std::to_string(exitCode) + ", expected 1 (it could not play)"},
          {presented == 0 && failed == 0, "no frame presented (" + std::to_string(presented) + ", " +
                                              std::to_string(failed) + " failed)"}};
}

int ScriptedReportSelfTest() {
  // The values are flags, asked, made and answer. Members left out take their defaults, so these
  // requests name no pool.
  const SurfaceRequest ok3{0x4, 3, 3, 0}, refused{0xC, 1, 0, 0x8876086Cul}, offscreen{0x8, 1, 1, 0};
  // The device's answers as wined3d prints them, and the same without pixel shader 2.0.
  const std::string capable = "device caps2=0x60020000 dynamic_textures=1 texture_caps=0x0001EC85 pow2=0 "
                              "pixel_shader=3.0 l8_dynamic=0x00000000 l8_filter=0x00000000 "
                              "l8_dynamic_filter=0x00000000";
  const std::string noShader = "device caps2=0x60020000 dynamic_textures=1 texture_caps=0x0001EC85 pow2=0 "
                               "pixel_shader=1.4 l8_dynamic=0x00000000 l8_filter=0x00000000 "
                               "l8_dynamic_filter=0x00000000";
  // The two platforms differ only in the device line. That alone moves the expected path of a yv12
  // case from Converted to CopyTexture.
  const PlatformAnswers converts{true, "YV12", "X8R8G8B8", false, true, true, false, capable};
  const PlatformAnswers withoutShader{true, "YV12", "X8R8G8B8", false, true, true, false, noShader};
  // Alike but for the last two members, the pool asked for and the pool used, so that each faulty
  // row breaks a single rule.
  const SurfaceRequest systemMemory{0x8, 1, 1, 0, "640x480", "systemmem", "systemmem"},
      madeInDefault{0x8, 1, 1, 0, "640x480", "systemmem", "default"},
      askedInDefault{0x8, 1, 1, 0, "640x480", "default", "default"};
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    PlatformAnswers platform;
    std::vector<SurfaceRequest> helperCalls, allocations;
    int allocationsExpected;
    bool sound;
  } rows[] = {
      {"3 buffers, allocated again", {"--buffers", "3"}, {true, "", "", true, true, true, false},
       {ok3, ok3}, {ok3, ok3}, 2, true},
      {"3 buffers, not allocated again", {"--buffers", "3"}, {true, "", "", true, true, true, false},
       {ok3}, {ok3}, 2, false},
      {"fallback with the count asked again", {"--format", "yv12"}, {true, "", "", false, true, true, false},
       {refused, offscreen}, {offscreen}, 1, true},
      {"fallback asking for none", {"--format", "yv12"}, {true, "", "", false, true, true, false},
       {refused, {0x8, 0, 0, 0x80070057ul}}, {{0x8, 1, 0, 0x80070057ul}}, 1, false},
      {"render targets refused, no fallback", {"--mixing", "--refuse-render-targets"},
       {true, "", "", true, true, true, false}, {{0x5, 1, 0, kRenderTargetsRefusedHr}},
       {{0x5, 1, 0, kRenderTargetsRefusedHr}}, 1, true},
      {"render targets refused, then a fallback", {"--mixing", "--refuse-render-targets"},
       {true, "", "", true, true, true, false}, {{0x5, 1, 0, kRenderTargetsRefusedHr}, {0x9, 1, 1, 0}},
       {{0x9, 1, 1, 0}}, 1, false},
      {"a YUV format the library converts: system memory asked for once", {"--format", "yv12"}, converts,
       {systemMemory}, {offscreen}, 1, true},
      {"a YUV format the library converts, asked for as textures first", {"--format", "yv12"}, converts,
       {refused, offscreen}, {offscreen}, 1, false},
      {"a YUV format the library converts, asked for in the default pool", {"--format", "yv12"}, converts,
       {askedInDefault}, {offscreen}, 1, false},
      {"a YUV format the library converts, made elsewhere than asked", {"--format", "yv12"}, converts,
       {madeInDefault}, {offscreen}, 1, false},
      {"without pixel shader 2.0 the copy path", {"--format", "yv12"}, withoutShader, {refused, offscreen},
       {offscreen}, 1, true},
      {"without pixel shader 2.0, system memory asked for", {"--format", "yv12"}, withoutShader, {systemMemory},
       {offscreen}, 1, false},
      {"planar frames of an odd side left to the device", {"--format", "yv12", "--video", "321x241"}, converts,
       {refused, offscreen}, {offscreen}, 1, true},
  };
  int wrong = 0;
  for (const auto& row : rows) {
    Case c;
    std::string error;
    ParseCase(row.arguments, c, error);
    const ScriptedReport report{row.platform, row.helperCalls, row.allocations};
    bool held = true;
    // The path is worked out by ExpectedPath and not written in the row, so a mistake in choosing
    // it shows up as a wrong verdict here too.
    for (const auto& finding : CheckSurfaceRequests(c, report, ExpectedPath(c, row.platform), row.allocationsExpected)) {
      held = held && finding.ok;
    }
    if (held != row.sound) {
      std::printf("self-test %s: the requests were judged %s\n", row.name, held ? "sound" : "faulty");
      ++wrong;
    }
  }
  return wrong;
}

}  // namespace e2e
