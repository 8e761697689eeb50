// The colour information of a VIDEOINFOHEADER2: the extended format's fields
// packed in dwControlFlags above AMCONTROL's own bits, each at its place in
// DXVA2_ExtendedFormat (dxva2api.h).
#include "allocator/format_colour.h"

#include <cstddef>
#include <cstring>

namespace vexturn::allocator {

namespace {

constexpr DWORD kColourInfoPresent = AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT;
// NominalRange in bits 12..14, VideoTransferMatrix in bits 15..17.
constexpr unsigned kNominalRangeShift = 12;
constexpr unsigned kTransferMatrixShift = 15;
constexpr DWORD kFieldMask = 0x7;
// DXVA2_NominalRange_0_255 and _16_235; 48_208 and unknown are not drawn.
constexpr DWORD kNominalRangeFull = 1;
constexpr DWORD kNominalRangeLimited = 2;
// DXVA2_VideoTransferMatrix_BT709 and _BT601; SMPTE 240M and unknown are not drawn.
constexpr DWORD kTransferMatrixBt709 = 1;
constexpr DWORD kTransferMatrixBt601 = 2;

// The block is read as bytes at the struct's own offsets, never cast: a peer's
// buffer need not be aligned for it. Both builds lay the struct out alike.
constexpr std::size_t kControlFlagsOffset = offsetof(VIDEOINFOHEADER2, dwControlFlags);
static_assert(kControlFlagsOffset == 64);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);

std::uint32_t MatrixOf(DWORD field) noexcept {
  switch (field) {
    case kTransferMatrixBt709:
      return scene::kMatrixBt709;
    case kTransferMatrixBt601:
      return scene::kMatrixBt601;
    default:
      return scene::kMatrixAuto;
  }
}

std::uint32_t RangeOf(DWORD field) noexcept {
  switch (field) {
    case kNominalRangeFull:
      return scene::kRangeFull;
    case kNominalRangeLimited:
      return scene::kRangeLimited;
    default:
      return scene::kRangeAuto;
  }
}

}  // namespace

FormatColour ParseFormatColour(const GUID& formatType, const BYTE* block, ULONG size) noexcept {
  if (!platform::SameGuid(formatType, platform::kFormatVideoInfo2)) return {};
  if (block == nullptr || size < sizeof(VIDEOINFOHEADER2)) return {};
  DWORD flags = 0;
  std::memcpy(&flags, block + kControlFlagsOffset, sizeof flags);
  if ((flags & kColourInfoPresent) != kColourInfoPresent) return {};
  return {MatrixOf((flags >> kTransferMatrixShift) & kFieldMask), RangeOf((flags >> kNominalRangeShift) & kFieldMask)};
}

}  // namespace vexturn::allocator
