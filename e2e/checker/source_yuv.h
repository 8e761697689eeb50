// A video frame's YUV samples as the source holds them: read from ffmpeg's raw
// decode of a file (4:2:0 planar, Y then Cb then Cr, the file's own samples:
// `ffmpeg -i FILE -frames:v 1 -f rawvideo OUT` with the decoder's own yuv420p or
// yuvj420p), or the scripted renderer's test pattern as it writes it; and that
// frame converted to RGB by the checker's own conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"
#include "colour_conversion.h"
#include "geometry_model.h"

namespace e2e {

class YuvPicture {
 public:
  YuvPicture() = default;
  // Chroma halved across (`halfWidth`) and down (`halfHeight`), each chroma sample
  // the one of the top-left luma sample it covers.
  YuvPicture(int width, int height, bool halfWidth, bool halfHeight);
  // The first frame of a raw 4:2:0 file of that frame size.
  bool LoadRaw420(const std::string& path, int width, int height, std::string& error);
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0; }
  void Set(int x, int y, int luma, int cb, int cr);  // chroma where (x, y) is its sample's top-left
  // Luma at (x, y) and the chroma sample that covers it.
  void At(int x, int y, int& luma, int& cb, int& cr) const;
  // Chroma interpolated linearly at luma pixel (x, y): the chroma samples sited as
  // the range's convention has them (limited range, MPEG: co-sited with the even
  // luma columns, centred between the luma rows they cover; full range, JPEG:
  // centred both ways), the picture's edge samples repeated past it.
  void ChromaAt(int x, int y, bool centredAcross, double& cb, double& cr) const;

 private:
  int width_ = 0, height_ = 0;
  int shiftX_ = 0, shiftY_ = 0;  // 1 where chroma is halved
  int chromaWidth_ = 0;
  std::vector<std::uint8_t> luma_, cb_, cr_;
};

// The scripted renderer's pattern in its YUV layout (yv12 and nv12 halve chroma both
// ways, each 2x2 block taking its top-left pixel's; yuy2 and uyvy across, each pair
// its left pixel's): the quadrants and the marker of buffer `marker` (-1: none) in
// the BT.601 studio-range samples it writes. Empty for an RGB format.
YuvPicture ScriptedPatternYuv(const Case& c, int marker);

// Every pixel converted with `space` (resolved: no AUTO), each taking the chroma
// sample that covers it.
Bitmap ConvertedPicture(const YuvPicture& picture, const ColourSpace& space);

// Every pixel converted with `space` (resolved), its chroma interpolated between the
// samples around it (ChromaAt): what a converter that filters its chroma linearly
// shows, edges of colour included, so that a whole picture can be compared pixel
// for pixel with it.
Bitmap InterpolatedPicture(const YuvPicture& picture, const ColourSpace& space);

// ChromaAt's siting on a picture of two chroma columns and rows; prints and counts
// failures.
int SourceYuvSelfTest();

}  // namespace e2e
