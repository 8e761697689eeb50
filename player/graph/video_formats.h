// The frame formats that the scripted renderer can ask for, and how it asks.
#pragma once

#include "common/windows_headers.h"

#include <string>

#include "graph/test_pattern.h"

namespace play {

// The formats by the names the command line gives them (kFormats in video_formats.cpp).
enum class VideoFormat { Rgb32, Yv12, Nv12, Uyvy, Yuy2, Rgb24, Rgb565, X8r8g8b8 };

struct VideoFormatInfo {
  VideoFormat id;
  const char* name;  // as on the command line
  D3DFORMAT format;
  PixelLayout layout;
  // What the renderer asks for without its mixer: RGB32 as a texture (the system's
  // renderer in renderless mode), a decoder's format as offscreen surfaces.
  DWORD allocationFlags;
  // The renderer's helper refuses textures of this format (so that the presenter's
  // copy-texture path runs even where the device could make such textures).
  bool helperRefusesTextures;
};

const VideoFormatInfo& FormatInfo(VideoFormat id);
// False for a name that is not one of the formats.
bool ParseVideoFormat(const std::string& name, VideoFormat& id);
// "rgb32|yv12|..."
std::string VideoFormatNames();

}  // namespace play
