// What the platform answered in one run, as the player printed it (the scripted
// renderer, or the counting layer on the system's renderer), and what the checker
// expects from it. The checker learns each Direct3D 9 implementation's answers from
// the run, never from a list of cases: the way each allocation must go (textures,
// offscreen surfaces and the copy texture, or a refusal) from the answers about its
// format. (A YUV picture's colours are the same on every implementation: the
// checker's own conversion, colour_checks.h.)
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "bitmap.h"
#include "finding.h"
#include "player_report.h"

namespace e2e {

// The way the frames of an allocation went, as its helper calls show: 1 textures,
// 2 offscreen surfaces (the copy path), 0 none made.
enum class TakenWay { None, Texture, Copy };
TakenWay WayTaken(const AllocationGroup& group);

// Whether the library converts the frames of an allocation itself (offscreen
// surfaces in system memory, asked for once, drawn through its pixel shader), from
// the run's own answers: a YUV format (YV12, NV12, YUY2, UYVY) that the renderer
// asks for neither as mixing mode's render targets nor as DXVA targets, a planar
// one at an even width and height (`size`: "WxH"), on a device whose answers
// (`platform.deviceLine`) give a conversion in a pixel shader all it needs.
bool LibraryConverts(const PlatformAnswers& platform, unsigned long rendererFlags, const std::string& size);

// The system's renderer: every allocation went the way its format's answers imply
// (ExpectedPath, the renderer's flags and count from its line), and the last one
// made its surfaces. With `streamFormat`, the stream must have arrived in that
// format: made, or refused with the platform's failure where the answers say it
// cannot be made, and then made in another format.
Findings CheckRendererAllocations(const std::vector<AllocationGroup>& groups, const std::string& streamFormat);

// DXVK after a resize without a new device: Present's stretch darkens the outermost
// client column and row (their last pixels blend with what lies past the back
// buffer's edge). Each pixel of the last column and row that is darker than its
// inner neighbour by at most kStretchedEdgeAllowance in every channel is taken as
// that neighbour; anything else there stays and is judged as usual.
constexpr int kStretchedEdgeAllowance = 210;  // measured: 202 at the corner, 149 along the edges
Finding AllowStretchedEdges(Bitmap& bitmap);

// A run whose null presenter asked for its surfaces in a pool (--surface-pool):
// what a presenter that reads every YUV frame with the CPU and converts it in a
// pixel shader of its own gets from the platform, as the player prints it
// (player/stand_ins/null_presenter.h, player/probe/platform_probe.h):
//   device caps2=0x.. dynamic_textures=0|1 texture_caps=0x.. pow2=0|1 pixel_shader=M.m
//          l8_dynamic=0x.. l8_filter=0x.. l8_dynamic_filter=0x..
//   surface_pool format=F flags=0x.. pool_asked=P hr=0x.. made=N pool=P size=WxH clear_hr=0x..
//   surface_frames format=F pool=P presented=N read=N lock_hr=0x.. clear_hr=0x.. pattern=N zero=N worst=D
struct DeviceAnswers {
  bool wellFormed = false;  // every field there and read
  bool dynamicTextures = false, pow2 = false;
  int shaderMajor = -1, shaderMinor = -1;
  unsigned long l8Dynamic = 0, l8Filter = 0, l8DynamicFilter = 0;  // CheckDeviceFormat's answers
};
struct PoolCall {  // one helper call
  std::string format, asked, pool, size;  // pool: what the surfaces really have ("-": none made)
  unsigned long hr = 0;
  long made = -1;
};
struct PoolFrames {  // the frames of one allocation
  std::string format, pool;
  long presented = -1, read = -1, pattern = -1, zero = -1;
  long worst = -1;
  unsigned long lockHr = 0, clearHr = 0;
};
struct PoolAnswers {
  std::vector<DeviceAnswers> devices;
  std::vector<PoolCall> calls;
  std::vector<PoolFrames> frames;
};
PoolAnswers ReadPoolAnswers(std::istream& in);

// The pool that the player's arguments ask for with --surface-pool, or "".
std::string SurfacePoolAsked(const std::vector<std::string>& playerArguments);

// The platform's answers, noted as they stand, and the run checked for what its
// lines must show whatever the platform answers: the device's line; the helper asked
// for `asked` first, and for the default pool after refusing another; a frames
// line for each allocation of a YUV format, its counts adding up to the `presented`
// frames the player counted, every one read unless a lock failed. Frames from the
// default pool (what the renderer's frames come in today) must hold the pattern:
// every one where the renderer `rewrites` each frame into its surface (the system's
// renderer), at least one and none but it or zero where it writes its buffers once
// (the scripted renderer). Of any other pool what the frames held is the answer.
Findings CheckPoolAnswers(const PoolAnswers& answers, const std::string& asked, bool rewrites, long presented);

// Made-up probes, allocation groups and pool answers through the functions above;
// prints and counts the verdicts that come out wrong.
int PlatformAnswersSelfTest();

}  // namespace e2e
