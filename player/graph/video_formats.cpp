// The table of frame formats the scripted renderer can ask for, by name.
#include "graph/video_formats.h"

namespace play {
namespace {

// The first character lands in the lowest byte: 'Y', 'V', '1', '2' (0x59, 0x56, 0x31, 0x32) gives
// 0x32315659. Each goes through unsigned char so that a negative char cannot spread its sign bits
// over the other three bytes.
constexpr D3DFORMAT FourCc(char a, char b, char c, char d) {
  return static_cast<D3DFORMAT>(static_cast<DWORD>(static_cast<unsigned char>(a)) |
                                (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
                                (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
                                (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24));
}

constexpr DWORD kOffscreen = VMR9AllocFlag_OffscreenSurface;

// The first row is also what FormatInfo falls back to, so its place matters. "rgb32" and
// "x8r8g8b8" share a Direct3D format and pixel layout and differ only in being asked for as a
// texture or as an offscreen surface.
const VideoFormatInfo kFormats[] = {
    {VideoFormat::Rgb32, "rgb32", D3DFMT_X8R8G8B8, PixelLayout::X8R8G8B8, VMR9AllocFlag_TextureSurface, false},
    {VideoFormat::Yv12, "yv12", FourCc('Y', 'V', '1', '2'), PixelLayout::Yv12, kOffscreen, false},
    {VideoFormat::Nv12, "nv12", FourCc('N', 'V', '1', '2'), PixelLayout::Nv12, kOffscreen, false},
    {VideoFormat::Uyvy, "uyvy", D3DFMT_UYVY, PixelLayout::Uyvy, kOffscreen, false},
    {VideoFormat::Yuy2, "yuy2", D3DFMT_YUY2, PixelLayout::Yuy2, kOffscreen, true},
    {VideoFormat::Rgb24, "rgb24", D3DFMT_R8G8B8, PixelLayout::R8G8B8, kOffscreen, false},
    {VideoFormat::Rgb565, "rgb565", D3DFMT_R5G6B5, PixelLayout::R5G6B5, kOffscreen, false},
    {VideoFormat::X8r8g8b8, "x8r8g8b8", D3DFMT_X8R8G8B8, PixelLayout::X8R8G8B8, kOffscreen, false},
};

}  // namespace

const VideoFormatInfo& FormatInfo(VideoFormat id) {
  for (const auto& format : kFormats) {
    if (format.id == id) return format;
  }
  return kFormats[0];
}

// The match is exact, case included. On failure `id` keeps whatever value the caller gave it.
bool ParseVideoFormat(const std::string& name, VideoFormat& id) {
  for (const auto& format : kFormats) {
    if (name != format.name) continue;
    id = format.id;
    return true;
  }
  return false;
}

std::string VideoFormatNames() {
  std::string names;
  for (const auto& format : kFormats) {
    if (!names.empty()) names += '|';
    names += format.name;
  }
  return names;
}

}  // namespace play
