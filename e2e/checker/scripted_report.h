// The scripted renderer's report (its lines on the player's standard output) and
// what the library must have made of its requests.
//
// Before it asks the presenter for surfaces, the scripted renderer prints what the
// device's adapter answers about the format (CheckDeviceFormat as a texture and as
// an offscreen surface, CheckDeviceFormatConversion to the display's format). From
// those answers alone the case decides which way the frames must go: straight from
// textures, converted by the library itself from offscreen surfaces in system memory
// (a YUV format on a device with what its pixel shader needs, from the device's
// line), through the presenter's copy texture after the offscreen fallback, or to
// the library's documented failure. Then it checks every helper call and
// allocation against that way.
#pragma once

#include <string>
#include <vector>

#include "finding.h"
#include "geometry_model.h"
#include "player_report.h"
#include "report_fields.h"

namespace e2e {

// The scripted renderer's requests, in the order printed: the first answers about
// a format, and every helper call and allocation.
struct ScriptedReport {
  PlatformAnswers platform;
  std::vector<SurfaceRequest> helperCalls;
  std::vector<SurfaceRequest> allocations;
};
ScriptedReport ScriptedReportOf(const std::vector<AllocationGroup>& groups);

enum class ScriptedPath {
  Texture,               // the surfaces are textures; frames drawn from them
  Converted,             // a YUV format the library converts: offscreen surfaces in system memory, asked once
  CopyTexture,           // textures refused: offscreen surfaces, each frame converted into the copy texture
  RenderTargetsRefused,  // mixing mode's render targets refused: InitializeDevice fails, no fallback
  NoSurfaces,            // neither textures nor offscreen surfaces: InitializeDevice fails
  FramesFail,            // offscreen surfaces that cannot be converted: every PresentImage fails
};

ScriptedPath ExpectedPath(const Case& c, const PlatformAnswers& platform);
const char* PathText(ScriptedPath path);
bool PathShowsFrames(ScriptedPath path);

// The helper calls and allocations that the path implies, for `allocations`
// allocations in all (one and one more for each device re-creation).
Findings CheckSurfaceRequests(const Case& c, const ScriptedReport& report, ScriptedPath path, int allocations);

// The player's answers for a path that shows no frame.
Findings CheckFailureOutcome(ScriptedPath path, int exitCode, long presented, long failed, unsigned long lastHr,
                             int presentCalls);

// Runs made-up reports through the checks above, a sound and a faulty one for
// each way; prints and counts the verdicts that come out wrong.
int ScriptedReportSelfTest();

// The helper's answer when it refuses render targets.
constexpr unsigned long kRenderTargetsRefusedHr = 0x8876017Cul;  // D3DERR_OUTOFVIDEOMEMORY

}  // namespace e2e
