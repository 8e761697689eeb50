// Interface identifiers the system compares or asks for. Ours on every build, so
// that no build depends on an import library of GUIDs.
#pragma once

namespace vexturn::platform {

inline constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidSurfaceAllocator9 = {
    0x8D5148EA, 0x3F5D, 0x46CF, {0x9D, 0xF1, 0xD1, 0xB8, 0x96, 0xEE, 0xDB, 0x1F}};
inline constexpr GUID kIidImagePresenter9 = {
    0x69188C61, 0x12A3, 0x40F0, {0x8F, 0xFC, 0x34, 0x2E, 0x7B, 0x43, 0x3F, 0xD7}};
inline constexpr GUID kIidSurfaceAllocatorNotify9 = {
    0xDCA3F5DF, 0xBB3A, 0x4D03, {0xBD, 0x81, 0x84, 0x61, 0x4B, 0xFB, 0xFA, 0x0C}};
inline constexpr GUID kIidDirect3DTexture9 = {
    0x85C31227, 0x3DE5, 0x4F00, {0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5}};

// All 16 bytes, without relying on an operator from either set of headers.
constexpr bool SameGuid(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

}  // namespace vexturn::platform
