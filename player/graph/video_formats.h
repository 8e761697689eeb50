// The frame formats that the scripted renderer can ask for, and how it asks.
#pragma once

#include "common/windows_headers.h"

#include <string>

#include "cli/options.h"
#include "graph/test_pattern.h"

namespace play {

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
