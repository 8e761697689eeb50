// Failure injection over every platform call of one whole renderer session.
//
// The session goes through everything the library does: attach, allocation as
// textures (the renderer's connection read for its colours) (the quad drawn through the picture's shader), GetSurface, frames on
// the direct path, a margin request that draws at once, a layout above the
// margin (a narrower viewport) kept from then on, a
// resize and margin request that re-create the device, a lost device that
// cannot and then can be reset, a monitor change, TerminateDevice, a second
// allocation that falls back to offscreen surfaces and a copy texture, frames on
// the copy path drawn through the fixed-function stage (the frames before drew
// through the picture's shader), and the host's and the renderer's final releases.
//
// It runs once to count the failable platform calls it makes (N), then N more
// times with call k failing, k = 1..N, with the code the real platform would give
// there. Every run must end with the lock free after every call, every fake
// reference back to zero, no resource handed to another device, and the failure
// showing where it belongs: passed up unchanged, answered as the failure tables
// of the library say, or, for results the library does not examine, the call
// going on as it would have without the failure. Unless the failure ended the
// attach, the session's last frame must be drawn and presented: no single
// failure leaves the video stuck.
//
// Prints `injected=N survived=N leaked=0` and exits non-zero on any other outcome.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "allocator/host_control.h"
#include "host/exports.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_platform.h"
#include "scene/colour_space.h"
#include "tests/fakes/renderer_session.h"
#include "tests/fakes/surface_memory.h"
#include "tests/support/allocator_access.h"

namespace vexturn::reliability {
namespace {

using allocator::AllocatorTestAccess;
using fakes::AllocationInfo;
using fakes::FakeDevice;
using fakes::FakePlatform;
using fakes::RendererSession;
using fakes::SessionCall;

constexpr RECT kClient{0, 0, 640, 480};
constexpr RECT kResizedClient{0, 0, 800, 600};
constexpr SIZE kPicture{4, 3};
constexpr HRESULT kWrongState = static_cast<HRESULT>(0x80040227);  // VFW_E_WRONG_STATE
// The steps of the allocation whose YUV frames the library converts itself.
constexpr const char* kConverted = " (converted)";
// A converted frame whose conversion fails, drawn the device's way.
constexpr const char* kDevicesWay = " (device's way)";
constexpr DWORD kBuffers = 3;
constexpr std::int32_t kRotation = 90;
constexpr VexturnLayout kAboveTheMarginOnBlack{host::kLayoutSize, 0, 1, 0, 0xFF000000u};
// AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT, BT.709 (bits 15..17), 0-255 (bits 12..14).
constexpr DWORD kColourInfoBt709Full = 0x81u | (1u << 15) | (1u << 12);
HMONITOR const kOtherMonitor = reinterpret_cast<HMONITOR>(std::uintptr_t{0x6000});

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// One call the session made into the library, as the observer saw it.
struct Step {
  std::string name;
  int failableBefore;
  int failableAfter;
  HRESULT result;
  // What the rules' extra checks look at, taken right after the call.
  VMR9AllocationInfo record;
  D3DFORMAT lastBackBufferFormat;
  std::optional<HMONITOR> lastMonitorToRenderer;
  bool copyTexture;
};

// How the library answers when the injected call fails inside a step.
enum class Outcome {
  kPassedUp,  // the step answers the injected code unchanged
  kAnswered,  // the step answers a code of the library's own (Rule::code)
  kGoesOn,    // the result is not examined: the step answers what it answers without the failure
};

using ExtraCheck = bool (*)(const Step& step);

struct Rule {
  const char* step;
  const char* call;
  int occurrence;  // the n-th call of that name within the step; 0 for any
  Outcome outcome;
  HRESULT code;
  ExtraCheck extra;        // also true of the step afterwards, or null
  const char* extraWhat;   // what the extra check means, for the report
};

bool FellBackToOffscreen(const Step& step) {
  return (step.record.dwFlags & VMR9AllocFlag_OffscreenSurface) != 0 &&
         (step.record.dwFlags & VMR9AllocFlag_TextureSurface) == 0 && step.copyTexture;
}
bool NoCopyTexture(const Step& step) { return !step.copyTexture; }
bool DesktopFormatBackBuffer(const Step& step) { return step.lastBackBufferFormat == D3DFMT_UNKNOWN; }
bool NoMonitorToRenderer(const Step& step) {
  return step.lastMonitorToRenderer.has_value() && *step.lastMonitorToRenderer == nullptr;
}

// Every platform call that the session's steps make, and what its failure leads to.
// A failure for which no rule exists is reported: the table must cover the session.
constexpr Rule kRules[] = {
    // Attach.
    {"LoadVexturn", "QueryInterface", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"LoadVexturn", "IsWindow", 0, Outcome::kAnswered, E_INVALIDARG, nullptr, nullptr},
    {"LoadVexturn", "Direct3DCreate9", 0, Outcome::kAnswered, E_FAIL, nullptr, nullptr},
    {"LoadVexturn", "GetAdapterDisplayMode", 0, Outcome::kGoesOn, S_OK, DesktopFormatBackBuffer,
     "the back buffer takes the desktop's format"},
    {"LoadVexturn", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"LoadVexturn", "CreateDevice", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"LoadVexturn", "GetRenderTarget", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"LoadVexturn", "AdviseSurfaceAllocator", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"LoadVexturn", "GetAdapterMonitor", 0, Outcome::kGoesOn, S_OK, NoMonitorToRenderer,
     "the renderer is told of the device with no monitor"},
    {"LoadVexturn", "SetD3DDevice", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},

    // Surface allocation and the scene's preparation. First what the renderer's
    // connection says of the colours: a failure on the way only means it says nothing.
    {"InitializeDevice", "QueryInterface", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "EnumPins", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "Next", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "QueryDirection", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "ConnectionMediaType", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "GetDeviceCaps", 1, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice", "AllocateSurfaceHelper", 1, Outcome::kGoesOn, S_OK, FellBackToOffscreen,
     "offscreen surfaces and a copy texture are made instead of textures"},
    {"InitializeDevice", "AllocateSurfaceHelper", 2, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice", "GetDisplayMode", 0, Outcome::kPassedUp, S_OK, NoCopyTexture, "no copy texture"},
    {"InitializeDevice", "CreateTexture", 0, Outcome::kPassedUp, S_OK, NoCopyTexture, "no copy texture"},
    {"InitializeDevice", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "SetRenderState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice", "SetSamplerState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice", "GetBackBuffer", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    // The first surface's description (an unread one is drawn as the quad, with
    // alpha), then the back buffer's, which the picture is placed in.
    {"InitializeDevice", "GetDesc", 1, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "GetDesc", 2, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice", "CreateVertexBuffer", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice", "Lock", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice", "Unlock", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    // The picture's shader: without it (caps unread, the shader refused) the
    // fixed-function stage draws.
    {"InitializeDevice", "GetDeviceCaps", 2, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "CreatePixelShader", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice", "SetPixelShader", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},

    // The connection asked again when the renderer starts presenting.
    {"StartPresenting", "QueryInterface", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting", "EnumPins", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting", "Next", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting", "QueryDirection", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting", "ConnectionMediaType", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},

    // Presentation: the pending request, the monitor test and the re-creation.
    {"PresentImage", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    // A window reported gone takes no new device; the next frame makes it.
    {"PresentImage", "IsWindow", 0, Outcome::kAnswered, allocator::kWindowGone, nullptr, nullptr},
    {"PresentImage", "GetAdapterMonitor", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage", "GetAdapterDisplayMode", 0, Outcome::kGoesOn, S_OK, DesktopFormatBackBuffer,
     "the back buffer takes the desktop's format"},
    {"PresentImage", "CreateDevice", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "GetRenderTarget", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "ChangeD3DDevice", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    // The frame itself.
    {"PresentImage", "SetRenderTarget", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage", "GetContainer", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "GetSurfaceLevel", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "StretchRect", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    // Point or linear sampling, set where the picture's texels change between one pixel each and not.
    {"PresentImage", "SetSamplerState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "Lock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage", "Unlock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage", "Clear", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage", "BeginScene", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "SetTexture", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "SetTextureStageState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "SetStreamSource", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "SetFVF", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage", "EndScene", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    // A lost device (the natural failure of both) is answered with success; the
    // next frame tries again, or the device is made anew once it can be reset.
    {"PresentImage", "DrawPrimitive", 0, Outcome::kAnswered, S_OK, nullptr, nullptr},
    {"PresentImage", "Present", 0, Outcome::kAnswered, S_OK, nullptr, nullptr},
    {"PresentImage", "TestCooperativeLevel", 0, Outcome::kAnswered, S_OK, nullptr, nullptr},

    // The allocation of YUV frames that the library converts. What the conversion
    // needs (the device's answers, the planes, its shader and vertex buffer, the
    // system-memory surfaces): without any of it the frames are allocated the
    // device's way, and the allocation succeeds all the same.
    {"InitializeDevice (converted)", "QueryInterface", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "EnumPins", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "Next", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "QueryDirection", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "ConnectionMediaType", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "GetDeviceCaps", 1, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "GetCreationParameters", 0, Outcome::kGoesOn, S_OK, FellBackToOffscreen,
     "the frames are allocated the device's way"},
    {"InitializeDevice (converted)", "GetAdapterDisplayMode", 0, Outcome::kGoesOn, S_OK, FellBackToOffscreen,
     "the frames are allocated the device's way"},
    {"InitializeDevice (converted)", "CheckDeviceFormat", 0, Outcome::kGoesOn, S_OK, FellBackToOffscreen,
     "the frames are allocated the device's way"},
    {"InitializeDevice (converted)", "CreateTexture", 0, Outcome::kGoesOn, S_OK, FellBackToOffscreen,
     "the frames are allocated the device's way"},
    {"InitializeDevice (converted)", "CreatePixelShader", 1, Outcome::kGoesOn, S_OK, FellBackToOffscreen,
     "the frames are allocated the device's way"},
    {"InitializeDevice (converted)", "CreateVertexBuffer", 1, Outcome::kGoesOn, S_OK, FellBackToOffscreen,
     "the frames are allocated the device's way"},
    {"InitializeDevice (converted)", "AllocateSurfaceHelper", 1, Outcome::kGoesOn, S_OK, FellBackToOffscreen,
     "the frames are allocated the device's way"},
    // Then the scene's preparation, as for any allocation.
    {"InitializeDevice (converted)", "GetDesc", 1, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "GetDesc", 2, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "SetRenderState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "SetSamplerState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "GetBackBuffer", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "CreateVertexBuffer", 2, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "Lock", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "Unlock", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "GetDeviceCaps", 2, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "CreatePixelShader", 2, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"InitializeDevice (converted)", "SetPixelShader", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting (converted)", "QueryInterface", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting (converted)", "EnumPins", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting (converted)", "Next", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting (converted)", "QueryDirection", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"StartPresenting (converted)", "ConnectionMediaType", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    // A converted frame: any step of the copy of its planes or of their draw that
    // fails leaves the frame to the device's conversion, which draws it.
    {"PresentImage (converted)", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "GetAdapterMonitor", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "SetRenderTarget", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "GetDesc", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "LockRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "UnlockRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "Lock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "Unlock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "SetSamplerState", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "Clear", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "BeginScene", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "SetPixelShader", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "SetPixelShaderConstantF", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "SetTexture", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "SetStreamSource", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "SetFVF", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "DrawPrimitive", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "EndScene", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "Present", 0, Outcome::kAnswered, S_OK, nullptr, nullptr},
    {"PresentImage (converted)", "TestCooperativeLevel", 0, Outcome::kAnswered, S_OK, nullptr, nullptr},
    // The frame whose conversion fails: the conversion's own steps go on as above
    // (the frame is drawn the device's way all the same); the device's way's steps
    // are those of any frame the device converts, answered as those frames answer.
    {"PresentImage (device's way)", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "GetAdapterMonitor", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "SetRenderTarget", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "GetDesc", 1, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "GetDesc", 2, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "LockRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "UnlockRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    // The filter set back after a capture's, by the conversion's draw.
    {"PresentImage (device's way)", "SetSamplerState", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "Clear", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "BeginScene", 1, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "BeginScene", 2, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "SetPixelShader", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "SetPixelShaderConstantF", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    // The conversion's three unbinds, then the quad's bind and unbind of the copy texture.
    {"PresentImage (device's way)", "SetTexture", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "SetTexture", 4, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "SetTexture", 5, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "EndScene", 1, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "EndScene", 2, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "CreateOffscreenPlainSurface", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "UpdateSurface", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "GetDisplayMode", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "CreateTexture", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "GetSurfaceLevel", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "StretchRect", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "SetTextureStageState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "SetStreamSource", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "SetFVF", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "Lock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "Unlock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "DrawPrimitive", 0, Outcome::kAnswered, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "Present", 0, Outcome::kAnswered, S_OK, nullptr, nullptr},
    {"PresentImage (device's way)", "TestCooperativeLevel", 0, Outcome::kAnswered, S_OK, nullptr, nullptr},
    // A capture: the last frame drawn again into a render target of its own and
    // read back. A failure is the capture's answer, with no DIB handed over; the
    // frames go on drawing into the back buffer as before.
    {"VexturnCapture", "IsWindow", 0, Outcome::kAnswered, kWrongState, nullptr, nullptr},
    {"VexturnCapture", "GetDesc", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "CreateTexture", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "GetSurfaceLevel", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "SetRenderTarget", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture", "GetContainer", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "StretchRect", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "SetSamplerState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "Lock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture", "Unlock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture", "Clear", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture", "BeginScene", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "SetTexture", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "SetTextureStageState", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "SetStreamSource", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "SetFVF", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "DrawPrimitive", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "EndScene", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "CreateOffscreenPlainSurface", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "GetRenderTargetData", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "LockRect", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture", "UnlockRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture", "CoTaskMemAlloc", 0, Outcome::kAnswered, E_OUTOFMEMORY, nullptr, nullptr},
    // A capture of converted frames: its drawing from the planes falls to the
    // device's conversion where a step fails, and the capture is taken all the same.
    {"VexturnCapture (converted)", "IsWindow", 0, Outcome::kAnswered, kWrongState, nullptr, nullptr},
    {"VexturnCapture (converted)", "GetDesc", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "CreateTexture", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "GetSurfaceLevel", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "SetRenderTarget", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "SetSamplerState", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "Lock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "Unlock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "Clear", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "BeginScene", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "SetPixelShader", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "SetPixelShaderConstantF", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "SetTexture", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "SetStreamSource", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "SetFVF", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "DrawPrimitive", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "EndScene", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "CreateOffscreenPlainSurface", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "GetRenderTargetData", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "LockRect", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "UnlockRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnCapture (converted)", "CoTaskMemAlloc", 0, Outcome::kAnswered, E_OUTOFMEMORY, nullptr, nullptr},
    // The repaint: drawn from the planes; a failed draw falls to the device's
    // conversion of the last frame, whose failure the repaint answers.
    {"VexturnRepaint (converted)", "GetClientRect", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "SetRenderTarget", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "Lock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "Unlock", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "SetSamplerState", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "Clear", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "BeginScene", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "SetPixelShader", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "SetPixelShaderConstantF", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "SetTexture", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "SetStreamSource", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "SetFVF", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "DrawPrimitive", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "EndScene", 0, Outcome::kGoesOn, S_OK, nullptr, nullptr},
    {"VexturnRepaint (converted)", "Present", 0, Outcome::kPassedUp, S_OK, nullptr, nullptr},
};

const Rule* FindRule(const std::string& step, const std::string& call, int occurrence) {
  const Rule* any = nullptr;
  for (const Rule& rule : kRules) {
    if (step != rule.step || call != rule.call) continue;
    if (rule.occurrence == occurrence) return &rule;
    if (rule.occurrence == 0) any = &rule;
  }
  return any;
}

// One run of the whole session, with failable call `failAt` failing (0: none).
class SessionRun {
 public:
  explicit SessionRun(int failAt) { platform_.FailGlobalCall(failAt); }

  void Play() {
    RendererSession session(platform_, window_);
    session.onCall = [this, &session](const SessionCall& call) { Observe(session, call); };
    // Connected with colour information and a format object, both of which the
    // library must free whatever fails.
    fakes::FakeConnection connection = fakes::VideoInfo2Connection(kColourInfoBt709Full);
    connection.withObject = true;
    session.Renderer().connection = connection;

    session.Attach(kRotation, 48);
    // The picture's shader is the scene's choice, off in the library: asked for
    // here so that its calls are failed too.
    if (CAllocator* const allocator = Live(session)) AllocatorTestAccess::scene(*allocator).SetPictureShaded(true);
    session.Allocate(AllocationInfo(640, 480), kBuffers);  // as textures
    session.StartPresenting();
    session.PresentFrames(2, kPicture);  // the direct path; the first frame sets the projection

    session.Resize(100);  // the window is as allocated: drawn at once
    session.PresentFrame(kPicture);
    session.SetLayout(kAboveTheMarginOnBlack);  // only recorded; every frame from here sets a viewport
    session.PresentFrame(kPicture);
    CaptureBoth(session);  // the picture and the frame, drawn from the frame's texture

    platform_.SetClientRect(window_, kResizedClient);
    session.Resize(120);
    session.PresentFrame(kPicture);      // a new device; the frame is dropped
    session.PresentFrames(2, kPicture);  // allocated again, drawn on the new device

    LoseDevice(session);
    session.PresentFrame(kPicture);  // lost, cannot be reset yet: answered with success
    session.PresentFrame(kPicture);  // lost, can be reset: a new device
    session.PresentFrames(2, kPicture);

    MoveToAnotherMonitor();
    session.PresentFrame(kPicture);  // the default adapter's monitor changed: a new device
    session.PresentFrames(2, kPicture);
    session.StopPresenting();
    session.Terminate();

    // YV12 frames that the library converts itself, in system-memory surfaces;
    // any step of a frame that fails leaves the frame to the device's conversion.
    phase_ = kConverted;
    session.Renderer().formatsRefusedAsTextures.insert(fakes::kFormatYv12);
    session.Allocate(AllocationInfo(640, 480, fakes::kFormatYv12), kBuffers);
    session.StartPresenting();
    session.PresentFrames(2, kPicture);  // the second draws from the vertices already in the buffer
    session.SetColorSpace(scene::kMatrixBt709, scene::kRangeFull);
    session.Repaint();  // drawn from the planes already copied
    CaptureBoth(session);  // drawn from the planes too
    // A frame whose conversion fails: drawn the device's way, its system-memory
    // surface first copied into one of the default pool, made then.
    phase_ = kDevicesWay;
    platform_.FailNth("SetPixelShaderConstantF", 1, D3DERR_INVALIDCALL);
    session.PresentFrame(kPicture);
    phase_ = kConverted;
    session.PresentFrame(kPicture);  // drawn whatever failed before it
    session.StopPresenting();
    session.Terminate();
    phase_.clear();

    // A second allocation for a format the renderer cannot make as textures:
    // 24-bit RGB, a numbered format, goes through the copy texture too; on a
    // device without pixel shaders, so that the fixed-function stage draws it.
    if (FakeDevice* const device = CurrentDevice(session)) device->pixelShaderVersion = 0;
    session.Allocate(AllocationInfo(640, 480, D3DFMT_R8G8B8), kBuffers);
    session.StartPresenting();
    session.PresentFrames(3, kPicture);  // the copy path
    CaptureBoth(session);  // drawn from the copy texture
    session.PresentFrame(kPicture);      // drawn whatever failed before it
    session.StopPresenting();
    session.Terminate();

    session.onCall = nullptr;
    if (CAllocator* const allocator = Live(session); allocator != nullptr && !AllocatorTestAccess::LockIsFree(*allocator)) {
      problems_.push_back("the lock is held before the final releases");
    }
    session.Teardown();
    for (const std::string& leak : platform_.LeakReport()) {
      ++leaks_;
      problems_.push_back("not released: " + leak);
    }
    for (const std::string& violation : platform_.Violations()) problems_.push_back("violation: " + violation);
  }

  // Captures the picture and the frame as a host does: a DIB handed over is
  // freed; a failed capture must hand over none.
  void CaptureBoth(RendererSession& session) {
    for (const std::uint32_t what : {allocator::kCapturePicture, allocator::kCaptureFrame}) {
      BYTE* dib = nullptr;
      if (SUCCEEDED(session.Capture(what, &dib))) {
        CoTaskMemFree(dib);
      } else if (dib != nullptr) {
        problems_.push_back("a failed capture handed over a DIB");
      }
    }
  }

  const std::vector<Step>& Steps() const { return steps_; }
  std::vector<std::string>& Problems() { return problems_; }
  int Leaks() const { return leaks_; }
  int FailableCalls() const { return platform_.FailableCallCount(); }
  const FakePlatform& Platform() const { return platform_; }

 private:
  using CAllocator = allocator::CAllocator;

  // The allocator while anyone holds it: the host, or else the renderer.
  static CAllocator* Live(const RendererSession& session) {
    IVMRSurfaceAllocator9* const held =
        session.Allocator() != nullptr ? session.Allocator() : session.Renderer().Allocator();
    return held != nullptr ? &AllocatorTestAccess::Of(held) : nullptr;
  }

  static FakeDevice* CurrentDevice(const RendererSession& session) {
    CAllocator* const allocator = Live(session);
    if (allocator == nullptr) return nullptr;
    return dynamic_cast<FakeDevice*>(AllocatorTestAccess::device(*allocator).Get());
  }

  // The next Present reports a lost device that cannot be reset yet, the one
  // after it a lost device that can.
  void LoseDevice(const RendererSession& session) {
    if (FakeDevice* const device = CurrentDevice(session)) {
      device->cooperativeLevels = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    }
    platform_.FailNth("Present", 1, D3DERR_DEVICELOST);
    platform_.FailNth("Present", 2, D3DERR_DEVICELOST);
  }

  // The default adapter now shows on another monitor than the one the renderer was told of.
  void MoveToAnotherMonitor() {
    for (fakes::FakeDirect3D* const direct3d : platform_.Direct3DObjects()) {
      direct3d->monitors[D3DADAPTER_DEFAULT] = kOtherMonitor;
    }
  }

  void Observe(const RendererSession& session, const SessionCall& call) {
    Step step{call.name + phase_, call.failableBefore, call.failableAfter, call.result, session.AllocatedRecord(),
              D3DFMT_FORCE_DWORD, std::nullopt, false};
    const auto& direct3ds = platform_.Direct3DObjects();
    if (!direct3ds.empty() && !direct3ds.back()->creations.empty()) {
      step.lastBackBufferFormat = direct3ds.back()->creations.back().parameters.BackBufferFormat;
    }
    if (!session.Renderer().monitorsSeen.empty()) step.lastMonitorToRenderer = session.Renderer().monitorsSeen.back();
    if (CAllocator* const allocator = Live(session)) {
      step.copyTexture = static_cast<bool>(AllocatorTestAccess::copyTexture(*allocator));
      if (!lockHeldSeen_ && !AllocatorTestAccess::LockIsFree(*allocator)) {
        lockHeldSeen_ = true;
        problems_.push_back(std::string("the lock is held after ") + call.name);
      }
    }
    steps_.push_back(step);
  }

  FakePlatform platform_;
  HWND window_ = platform_.AddWindow(kClient);
  // Added to the names of the steps of a part of the session whose calls fail
  // their own way (the converted YUV frames).
  std::string phase_;
  std::vector<Step> steps_;
  std::vector<std::string> problems_;
  bool lockHeldSeen_ = false;
  int leaks_ = 0;
};

// The occurrence of the injected call's name within its step: 1 for the first.
int OccurrenceInStep(const FakePlatform& platform, const Step& step, int failAt, const std::string& name) {
  int occurrence = 0;
  for (const fakes::CallRecord& call : platform.Calls()) {
    if (call.failableIndex > step.failableBefore && call.failableIndex <= failAt && call.name == name) ++occurrence;
  }
  return occurrence;
}

// Checks where the failure of call `failAt` showed, against the rules and the
// reference run; answers the problems found.
void JudgeFailure(SessionRun& run, const std::vector<Step>& reference, int failAt) {
  std::vector<std::string>& problems = run.Problems();
  const std::string hit = run.Platform().GlobalFailureHit();
  if (hit.empty()) {
    problems.push_back("the injected failure was never reached");
    return;
  }
  const std::vector<Step>& steps = run.Steps();
  std::size_t index = 0;
  while (index < steps.size() && !(steps[index].failableBefore < failAt && failAt <= steps[index].failableAfter)) {
    ++index;
  }
  if (index == steps.size()) {
    problems.push_back("the failure of " + hit + " came outside any call into the library");
    return;
  }
  const Step& step = steps[index];
  if (index >= reference.size() || reference[index].name != step.name ||
      reference[index].failableBefore != step.failableBefore) {
    problems.push_back("the run went another way before the failure of " + hit);
    return;
  }
  const int occurrence = OccurrenceInStep(run.Platform(), step, failAt, hit);
  const Rule* const rule = FindRule(step.name, hit, occurrence);
  if (rule == nullptr) {
    problems.push_back("no rule for " + hit + " #" + std::to_string(occurrence) + " in " + step.name);
    return;
  }
  HRESULT expected = S_OK;
  switch (rule->outcome) {
    case Outcome::kPassedUp:
      expected = run.Platform().GlobalFailureCode();
      break;
    case Outcome::kAnswered:
      expected = rule->code;
      break;
    case Outcome::kGoesOn:
      expected = reference[index].result;
      break;
  }
  if (step.result != expected) {
    problems.push_back(step.name + " answered " + Hex(step.result) + " when " + hit + " #" +
                       std::to_string(occurrence) + " failed; expected " + Hex(expected));
  }
  if (rule->extra != nullptr && !rule->extra(step)) {
    problems.push_back(step.name + " after " + hit + " failed: not so that " + rule->extraWhat);
  }
}

// Whether the session's last frame was drawn and presented, when the failure came
// before it.
bool DrewLastFrame(const SessionRun& run, int failAt) {
  const auto& steps = run.Steps();
  const auto last =
      std::find_if(steps.rbegin(), steps.rend(), [](const Step& step) { return step.name == "PresentImage"; });
  if (last == steps.rend()) return false;
  if (last->failableBefore < failAt && failAt <= last->failableAfter) return true;  // it failed in that frame
  if (last->result != S_OK) return false;
  const auto calls = run.Platform().Calls();
  return std::any_of(calls.begin(), calls.end(), [&last](const fakes::CallRecord& call) {
    return call.name == "Present" && call.failableIndex > last->failableBefore && call.failableIndex <= last->failableAfter;
  });
}

bool AttachFailed(const SessionRun& run) {
  return !run.Steps().empty() && run.Steps().front().name == "LoadVexturn" && FAILED(run.Steps().front().result);
}

// The session without failures: its calls, and how many failable calls it makes.
struct Reference {
  std::vector<Step> steps;
  int failableCalls = 0;
  bool clean = false;
};

Reference PlayReference() {
  SessionRun run(0);
  run.Play();
  Reference reference{run.Steps(), run.FailableCalls(), run.Problems().empty()};
  for (const std::string& problem : run.Problems()) std::printf("reference run: %s\n", problem.c_str());
  if (!DrewLastFrame(run, 0)) {
    std::printf("reference run: the last frame was not drawn\n");
    reference.clean = false;
  }
  for (const Step& step : reference.steps) {
    if (FAILED(step.result)) {
      std::printf("reference run: %s answered %s\n", step.name.c_str(), Hex(step.result).c_str());
      reference.clean = false;
    }
  }
  return reference;
}

int Main() {
  const Reference reference = PlayReference();
  if (!reference.clean) return EXIT_FAILURE;
  const int injected = reference.failableCalls;

  int survived = 0;
  int leaked = 0;
  std::map<std::string, int> hitsByCall;
  int recovered = 0;
  int attachFailures = 0;
  for (int failAt = 1; failAt <= injected; ++failAt) {
    SessionRun run(failAt);
    run.Play();
    JudgeFailure(run, reference.steps, failAt);
    ++hitsByCall[run.Platform().GlobalFailureHit()];
    if (run.Leaks() > 0) ++leaked;
    // Past a failed attach there is nothing to draw with; after any other single
    // failure the session's last frame is drawn again.
    if (AttachFailed(run)) {
      ++attachFailures;
    } else if (DrewLastFrame(run, failAt)) {
      ++recovered;
    } else {
      run.Problems().push_back("the last frame was not drawn after " + run.Platform().GlobalFailureHit() + " failed");
    }
    if (run.Problems().empty()) {
      ++survived;
      continue;
    }
    for (const std::string& problem : run.Problems()) std::printf("k=%d: %s\n", failAt, problem.c_str());
  }

  std::string calls;
  for (const auto& [name, count] : hitsByCall) {
    calls += (calls.empty() ? "" : ",") + name + ":" + std::to_string(count);
  }
  std::printf("injection.steps=%zu injection.recovered=%d injection.attach_failures=%d injection.calls=%s\n",
              reference.steps.size(), recovered, attachFailures, calls.c_str());
  std::printf("injected=%d survived=%d leaked=%d\n", injected, survived, leaked);
  return survived == injected && leaked == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace vexturn::reliability

int main() { return vexturn::reliability::Main(); }
