// Wine's own Direct3D 9 call trace (WINEDEBUG=trace+d3d9, on the player's standard
// error), read into the frames it presented: each frame is the calls from one
// Present to the next, of either kind (the device's own IDirect3DDevice9::Present,
// which shows its implicit swap chain, or IDirect3DSwapChain9::Present on a chain).
// The lines it reads, as Wine 8.0 writes them (THREAD:trace:d3d9:FUNCTION ARGS):
//   d3d9_device_StretchRect iface D, src_surface S, src_rect R, dst_surface S, dst_rect R, filter F.
//   d3d9_device_DrawPrimitive iface D, ... (and DrawPrimitiveUP, DrawIndexedPrimitive[UP])
//   d3d9_device_SetPixelShader iface D, shader P.
//   d3d9_device_Present iface D, src_rect R, dst_rect R, dst_window_override W, dirty_region G.
//   d3d9_swapchain_Present iface C, src_rect R, dst_rect R, dst_window_override W, dirty_region G, flags F.
//   d3d9_device_CreateAdditionalSwapChain iface D, present_parameters P, swapchain P.
//   d3d9_swapchain_create Created swapchain C.
//   d3d9_swapchain_GetBackBuffer iface C, ..., followed on its thread by
//   d3d9_surface_AddRef iface S.    (the back buffer handed out)
// A rectangle R is "(left,top)-(right,bottom)" or "(null)". A chain made inside
// CreateAdditionalSwapChain is an additional one; every other (made with a device or
// by its Reset) is a device's implicit chain. The player's probe of the platform
// runs on the presenter's device between its log lines "probe: begin" and
// "probe: end": none of it belongs to a frame.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace e2e {

struct TraceRect {
  bool null = true;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TraceRect& other) const {
    return null == other.null && (null || (left == other.left && top == other.top && right == other.right &&
                                           bottom == other.bottom));
  }
};
TraceRect MakeTraceRect(int left, int top, int right, int bottom);
std::string RectText(const TraceRect& rect);

// Whose surface a StretchRect wrote to, or who presented a frame.
enum class SwapChainKind { kNone, kImplicit, kAdditional, kUnknown };

struct TracedCopy {
  TraceRect source, destination;
  SwapChainKind into = SwapChainKind::kNone;  // kNone: not a back buffer (the copy texture, say)
  std::string chain;                          // the chain whose back buffer it is
};

struct TracedFrame {
  std::vector<TracedCopy> copies;  // StretchRect
  int draws = 0;
  int shaderDraws = 0;  // draws while a pixel shader was set
  // The device's own Present (its implicit chain), or a chain's Present on the
  // chain `chain`: implicit, additional, or kUnknown for one the trace never
  // showed being made.
  bool throughChain = false;
  SwapChainKind presentedBy = SwapChainKind::kImplicit;
  std::string chain;
  TraceRect source, destination;
};

// Reads the trace; false with `error` for a stream without a single Present.
bool ReadD3d9Trace(std::istream& in, std::vector<TracedFrame>& frames, std::string& error);

// The trace's reading on lines as Wine writes them; prints and counts failures.
int D3d9TraceSelfTest();

}  // namespace e2e
