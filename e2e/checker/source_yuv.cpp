/*
 * Holds a video frame as separate luma and chroma planes, with chroma at full or half density each
 * way, and turns it into an RGB bitmap. A picture is filled from a raw file by LoadRaw420 or from
 * the test pattern by ScriptedPatternYuv, both relying on the constructor to size the planes.
 * ConvertedPicture then reads it through At, one covering chroma sample a pixel, while
 * InterpolatedPicture takes luma from At and chroma from ChromaAt. The coordinates are not checked
 * in Set and At, so callers keep them inside the picture.
 */
#include "source_yuv.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "pattern_checks.h"

namespace e2e {

// An odd side rounds its chroma up, so the last column or row has a sample of its own: 5 wide and
// halved is (5 + 1) >> 1 = 3. The shifts must be declared before chromaWidth_, whose initializer
// uses them. Chroma starts at 128, which is no colour.
YuvPicture::YuvPicture(int width, int height, bool halfWidth, bool halfHeight)
    : width_(width), height_(height), shiftX_(halfWidth ? 1 : 0), shiftY_(halfHeight ? 1 : 0),
      chromaWidth_((width + shiftX_) >> shiftX_) {
  const std::size_t chroma = static_cast<std::size_t>(chromaWidth_) * ((height + shiftY_) >> shiftY_);
  luma_.assign(static_cast<std::size_t>(width) * height, 0);
  cb_.assign(chroma, 128);
  cr_.assign(chroma, 128);
}

// Fills a local picture and moves it in only after all three planes were read, so on failure this
// picture keeps what it held. Bytes after the first frame are ignored.
bool YuvPicture::LoadRaw420(const std::string& path, int width, int height, std::string& error) {
  if (width < 1 || height < 1) {
    error = "no frame size for " + path;
    return false;
  }
  YuvPicture picture(width, height, true, true);
  std::ifstream in(path, std::ios::binary);
  // A file that ends inside a plane sets the stream's fail state, which makes this false; the &&
  // chain below then reads no further plane.
  const auto read = [&](std::vector<std::uint8_t>& plane) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(plane.data()), static_cast<std::streamsize>(plane.size())));
  };
  if (!in || !read(picture.luma_) || !read(picture.cb_) || !read(picture.cr_)) {
    error = "cannot read a " + std::to_string(width) + "x" + std::to_string(height) + " 4:2:0 frame from " + path;
    return false;
  }
  *this = std::move(picture);
  return true;
}

void YuvPicture::Set(int x, int y, int luma, int cb, int cr) {
  luma_[static_cast<std::size_t>(y) * width_ + x] = static_cast<std::uint8_t>(luma);
  // The shift doubles as a mask: where chroma is halved it is 1 and odd coordinates stop here,
  // where it is not it is 0 and every pixel writes. In 4:2:0, (2, 2) sets chroma sample (1, 1),
  // while (3, 2) changes luma only.
  if ((x & shiftX_) != 0 || (y & shiftY_) != 0) return;
  const std::size_t chroma = static_cast<std::size_t>(y >> shiftY_) * chromaWidth_ + (x >> shiftX_);
  cb_[chroma] = static_cast<std::uint8_t>(cb);
  cr_[chroma] = static_cast<std::uint8_t>(cr);
}

void YuvPicture::At(int x, int y, int& luma, int& cb, int& cr) const {
  luma = luma_[static_cast<std::size_t>(y) * width_ + x];
  const std::size_t chroma = static_cast<std::size_t>(y >> shiftY_) * chromaWidth_ + (x >> shiftX_);
  cb = cb_[chroma];
  cr = cr_[chroma];
}

// Finds the pixel's place on the chroma plane, then mixes the four samples around it by distance.
// `centredAcross` moves the columns only; halved rows are centred in either case.
void YuvPicture::ChromaAt(int x, int y, bool centredAcross, double& cb, double& cr) const {
  const int chromaHeight = (height_ + shiftY_) >> shiftY_;
  // The chroma plane's coordinate of the luma pixel's centre, in chroma samples.
  const auto position = [](int luma, int shift, bool centred) {
    if (shift == 0) return static_cast<double>(luma);
    // For column 1, centred gives 1.5 / 2 - 0.5 = 0.25 and co-sited 0.5, so between samples of 0
    // and 200 the result is 50 or 100.
    return centred ? (luma + 0.5) / 2.0 - 0.5 : luma / 2.0;
  };
  const double u = position(x, shiftX_, centredAcross), v = position(y, shiftY_, true);
  const auto clampTo = [](int value, int size) { return value < 0 ? 0 : (value >= size ? size - 1 : value); };
  // floor and not a plain cast: the first centred column lies at -0.25, which must give sample -1
  // and fraction 0.75. A cast would give 0 and a negative fraction. Sample -1 is then clamped to
  // 0, which repeats the edge.
  const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
  const double fu = u - u0, fv = v - v0;
  const auto sample = [&](const std::vector<std::uint8_t>& plane, int cu, int cv) {
    return static_cast<double>(plane[static_cast<std::size_t>(clampTo(cv, chromaHeight)) * chromaWidth_ +
                                     clampTo(cu, chromaWidth_)]);
  };
  const auto mix = [&](const std::vector<std::uint8_t>& plane) {
    const double top = sample(plane, u0, v0) * (1 - fu) + sample(plane, u0 + 1, v0) * fu;
    const double bottom = sample(plane, u0, v0 + 1) * (1 - fu) + sample(plane, u0 + 1, v0 + 1) * fu;
    return top * (1 - fv) + bottom * fv;
  };
  cb = mix(cb_);
  cr = mix(cr_);
}

YuvPicture ScriptedPatternYuv(const Case& c, int marker) {
  const bool planar = c.format == "yv12" || c.format == "nv12";
  const bool packed = c.format == "yuy2" || c.format == "uyvy";
  if (!planar && !packed) return {};
  // The samples the scripted renderer writes for each colour of its pattern
  // (BT.601, studio range); a colour it does not use has none.
  const struct {
    Rgb rgb;
    int y, cb, cr;
  } samples[] = {{{255, 0, 0}, 81, 90, 240}, {{0, 255, 0}, 145, 54, 34}, {{0, 0, 255}, 41, 240, 110},
                 {{255, 255, 0}, 210, 16, 146}, {{0, 0, 0}, 16, 128, 128}};
  const Bitmap rgb = PatternPicture(c, marker);
  // Built with chroma halved across in both layouts and down only for the planar ones. All pixels
  // are offered to Set, which itself keeps the chroma of the top-left one of each block.
  YuvPicture picture(rgb.Width(), rgb.Height(), true, planar);
  for (int y = 0; y < rgb.Height(); ++y) {
    for (int x = 0; x < rgb.Width(); ++x) {
      const Rgb colour = rgb.At(x, y);
      for (const auto& sample : samples) {
        // Colours are matched exactly. A pixel that matches no entry keeps the constructor's
        // values, luma 0 and chroma 128.
        if (sample.rgb.r != colour.r || sample.rgb.g != colour.g || sample.rgb.b != colour.b) continue;
        picture.Set(x, y, sample.y, sample.cb, sample.cr);
      }
    }
  }
  return picture;
}

Bitmap ConvertedPicture(const YuvPicture& picture, const ColourSpace& space) {
  Bitmap converted(picture.Width(), picture.Height(), Rgb{});
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      int luma = 0, cb = 0, cr = 0;
      picture.At(x, y, luma, cb, cr);
      converted.Set(x, y, YuvToLevels(luma, cb, cr, space));
    }
  }
  return converted;
}

Bitmap InterpolatedPicture(const YuvPicture& picture, const ColourSpace& space) {
  // The siting follows from the range alone, so `space` must already name the source's real range;
  // a wrong one shifts the chroma by a quarter of a sample across.
  const bool centred = space.range == ColourRange::Full;
  Bitmap converted(picture.Width(), picture.Height(), Rgb{});
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      int luma = 0, cb = 0, cr = 0;
      picture.At(x, y, luma, cb, cr);
      double u = 0, v = 0;
      picture.ChromaAt(x, y, centred, u, v);
      converted.Set(x, y, YuvToLevels(luma, u, v, space));
    }
  }
  return converted;
}

int SourceYuvSelfTest() {
  // 4x4 luma, 2x2 chroma: Cb 0 in the left column and 200 in the right, Cr 0 in the
  // top row and 100 in the bottom.
  YuvPicture picture(4, 4, true, true);
  // Steps of two visit just the pixels whose chroma Set stores. The luma of the others stays 0,
  // which ChromaAt never reads.
  for (int y = 0; y < 4; y += 2) {
    for (int x = 0; x < 4; x += 2) picture.Set(x, y, 128, x == 0 ? 0 : 200, y == 0 ? 0 : 100);
  }
  const struct {
    const char* name;
    int x, y;
    bool centred;
    double cb, cr;
  } rows[] = {
      {"co-sited: an even column on its sample", 0, 0, false, 0, 0},
      {"co-sited: an odd column halfway", 1, 0, false, 100, 0},
      {"co-sited: the sample of the last column", 2, 0, false, 200, 0},
      {"co-sited: past the last sample, repeated", 3, 0, false, 200, 0},
      {"rows centred: the second row a quarter of the way down", 0, 1, false, 0, 25},
      {"rows centred: the third row three quarters of the way", 0, 2, false, 0, 75},
      {"rows centred: the last row on the last sample", 0, 3, false, 0, 100},
      {"centred: the first column on the first sample", 0, 0, true, 0, 0},
      {"centred: the second column a quarter of the way", 1, 0, true, 50, 0},
      {"centred: the third column three quarters of the way", 2, 0, true, 150, 0},
  };
  int failures = 0;
  for (const auto& row : rows) {
    // Starts from values that no row expects, so outputs left unwritten would count as a failure.
    double cb = -1, cr = -1;
    picture.ChromaAt(row.x, row.y, row.centred, cb, cr);
    if (std::fabs(cb - row.cb) < 1e-9 && std::fabs(cr - row.cr) < 1e-9) continue;
    std::printf("self-test of the chroma's siting: %s: Cb %.2f Cr %.2f, expected %.2f and %.2f\n", row.name, cb, cr,
                row.cb, row.cr);
    ++failures;
  }
  return failures;
}

}  // namespace e2e
