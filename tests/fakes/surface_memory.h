// Where a lock of a fake surface finds each sample: the pitch and the planes of
// every format the fakes make, in the layout Direct3D 9 hands a lock.
//
// Measured under Wine 8.0 on its own Direct3D 9 and on DXVK 2.6: the pitch is the
// row's bytes rounded up to 4 (641 L8 or YV12 pixels: 644; 3: 4; 641 RGB565: 1284),
// the same in both pools. YV12 is the Y plane (pitch x height), then V, then U,
// each pitch/2 a row; NV12 is the Y plane, then interleaved U,V rows of pitch
// bytes. Both agree for even heights; for an odd height Wine's Direct3D 9 reads
// height/2 chroma rows and DXVK (height+1)/2, which a device's knob chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vexturn::fakes {

inline constexpr D3DFORMAT kFormatYv12 = static_cast<D3DFORMAT>(MakeFourCc('Y', 'V', '1', '2'));
inline constexpr D3DFORMAT kFormatNv12 = static_cast<D3DFORMAT>(MakeFourCc('N', 'V', '1', '2'));

// How many chroma rows a 4:2:0 surface of odd height holds.
enum class OddChromaRows {
  kRoundDown,  // height/2: Wine's Direct3D 9
  kRoundUp,    // (height+1)/2: DXVK
};

// One of a picture's sample planes. An RGB or L8 surface has only kY, its bytes.
enum class FramePlane { kY, kU, kV };

struct SurfaceLayout {
  UINT pitch = 0;            // bytes from one row of the first plane to the next
  std::size_t bytes = 0;     // the whole allocation
  UINT chromaRows = 0;       // rows of each chroma plane (4:2:0 only)
  std::size_t vOffset = 0;   // YV12: the V plane; NV12: the interleaved U,V plane
  std::size_t uOffset = 0;   // YV12: the U plane
};

// Bytes a pixel of the first plane takes; 0 for a format the fakes do not make.
UINT BytesPerPixel(D3DFORMAT format);
bool IsPlanarYuv(D3DFORMAT format);
// Two pixels share their chroma in every row (YUY2, UYVY).
bool IsPackedYuv(D3DFORMAT format);

// `extraPitch` bytes are added to every row (rounded up to keep the pitch a
// multiple of 4), as drivers that align rows further give them.
SurfaceLayout LayoutOf(D3DFORMAT format, UINT width, UINT height, UINT extraPitch, OddChromaRows oddRows);

// The byte holding `plane`'s sample at (x, y) in that plane's own coordinates
// (a 4:2:0 chroma plane is half the size each way; a 4:2:2 one half as wide), or
// nothing outside the plane or for a plane the format does not have. An RGB
// format's kY is its first byte of the pixel.
std::optional<std::size_t> SampleOffset(const SurfaceLayout& layout, D3DFORMAT format, UINT width, UINT height,
                                        FramePlane plane, UINT x, UINT y);

// Copies `area` of one surface to `at` in another of the same format, every
// plane: a 4:2:0 surface's chroma rows and columns that the area touches.
// The caller has checked that both areas lie within their surfaces.
void CopyArea(const SurfaceLayout& from, const std::uint8_t* fromBytes, D3DFORMAT format, UINT fromWidth,
              UINT fromHeight, const RECT& area, const SurfaceLayout& to, std::uint8_t* toBytes, UINT toWidth,
              UINT toHeight, const POINT& at);

// `colour` as one pixel of an RGB render target of `format`, its bytes least
// significant first: each channel rounded to the nearest value the format holds,
// and the X bits the colour's alpha, as Clear writes them (measured under Wine:
// both Direct3D 9s round so; DXVK writes the alpha into the X bits, Wine's own
// sets them). Nothing for a format Clear does not write in the fakes.
std::optional<std::uint32_t> PackedColour(D3DFORMAT format, D3DCOLOR colour);

// Writes `pixel` (BytesPerPixel(format) bytes of it) over `area`, which the
// caller has clipped to the surface.
void FillArea(const SurfaceLayout& layout, std::uint8_t* bytes, D3DFORMAT format, const RECT& area,
              std::uint32_t pixel);

}  // namespace vexturn::fakes
