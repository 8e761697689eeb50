// The allocator's own interface for the host's exports. It is private to the
// library: the exports reach it by QueryInterface, so that a pointer that is not
// one of our allocators answers E_NOINTERFACE instead of being used as one.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scene/layout.h"

namespace vexturn::allocator {

// {D8194DF4-FDA2-40A7-897D-C15FB40A8B99}
inline constexpr GUID kIidHostControl = {
    0xD8194DF4, 0xFDA2, 0x40A7, {0x89, 0x7D, 0xC1, 0x5F, 0xB4, 0x0A, 0x8B, 0x99}};

// What VexturnCapture reads, as the header's VEXTURN_CAPTURE_*.
inline constexpr std::uint32_t kCapturePicture = 0;
inline constexpr std::uint32_t kCaptureFrame = 1;
// How long a capture waits for a frame being presented: the header's VEXTURN_CAPTURE_WAIT_MS.
inline constexpr DWORD kCaptureWaitMilliseconds = 100;

struct IHostControl : IUnknown {
  // Draws the last presented frame again for the window's present size. S_FALSE
  // when there is nothing to draw or a frame is being presented; never waits.
  virtual HRESULT STDMETHODCALLTYPE Repaint() = 0;
  // Records a new rotation (0, 90, 180 or 270) for the next frame or repaint;
  // E_INVALIDARG for any other value.
  virtual HRESULT STDMETHODCALLTYPE Rotate(std::int32_t rotation) = 0;
  // Records the layout for the next frame or repaint; E_INVALIDARG for a field
  // outside its values, and then nothing changes.
  virtual HRESULT STDMETHODCALLTYPE SetLayout(const scene::Layout& layout) = 0;
  // Records the matrix and range of YUV frames for the next frame or repaint;
  // E_INVALIDARG for either outside its constants, and then nothing changes.
  virtual HRESULT STDMETHODCALLTYPE SetColourSpace(std::uint32_t matrix, std::uint32_t range) = 0;
  // Reads what is shown into a packed DIB that CoTaskMemAlloc made: the picture as
  // the window shows it (kCapturePicture) or the last frame as decoded
  // (kCaptureFrame). `dib` is not null; *dib is null on any failure.
  virtual HRESULT STDMETHODCALLTYPE Capture(std::uint32_t what, BYTE** dib) = 0;

 protected:
  ~IHostControl() = default;
};

}  // namespace vexturn::allocator
