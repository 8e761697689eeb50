#include "geometry_model.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace e2e {
namespace {

bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseSize(const std::string& text, Size& size) {
  const auto cross = text.find('x');
  return cross != std::string::npos && ParseInt(text.substr(0, cross), size.width) &&
         ParseInt(text.substr(cross + 1), size.height);
}

bool SplitAt(const std::string& text, std::string& value, int& frame) {
  const auto at = text.find('@');
  if (at == std::string::npos) return false;
  value = text.substr(0, at);
  return ParseInt(text.substr(at + 1), frame);
}

bool ParseFit(const std::string& text, Fit& fit) {
  if (text == "letterbox") fit = Fit::Letterbox;
  else if (text == "fill") fit = Fit::Fill;
  else if (text == "stretch") fit = Fit::Stretch;
  else return false;
  return true;
}

bool ParseMarginMode(const std::string& text, MarginMode& mode) {
  if (text == "squeeze") mode = MarginMode::Squeeze;
  else if (text == "fit") mode = MarginMode::Fit;
  else return false;
  return true;
}

// RRGGBB, six hexadecimal digits.
bool ParseColour(const std::string& text, Rgb& colour) {
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
  colour = Rgb{static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
               static_cast<int>(value & 0xFF)};
  return true;
}

// fit=fill,margin=fit,mirror=1,background=000000: at least one key, each once.
bool ParseLayoutChange(const std::string& text, LayoutChange& change) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = item.substr(0, equals), value = item.substr(equals + 1);
    bool ok = false;
    if (key == "fit" && !change.hasFit) {
      ok = change.hasFit = ParseFit(value, change.values.fit);
    } else if (key == "margin" && !change.hasMargin) {
      ok = change.hasMargin = ParseMarginMode(value, change.values.margin);
    } else if (key == "mirror" && !change.hasMirror && (value == "0" || value == "1")) {
      change.values.mirror = value == "1";
      ok = change.hasMirror = true;
    } else if (key == "background" && !change.hasBackground) {
      ok = change.hasBackground = ParseColour(value, change.values.background);
    }
    if (!ok) return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

bool Same(Size a, Size b) { return a.width == b.width && a.height == b.height; }

// Signed 32-bit product, its low 32 bits, then truncation toward zero.
int ScaleTruncated(int value, int numerator, int denominator) {
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * static_cast<std::uint32_t>(numerator));
  return static_cast<int>(product / denominator);
}

// The state of the presenter and its scene that decides what a frame looks like.
struct SceneState {
  Size backBuffer;
  float videoAspect = 1.0f;  // set to 1.0 by Prepare: a square picture until a frame's aspect comes
  int sceneMargin = 0;
};

void Prepare(SceneState& scene, Size backBuffer, int margin) {
  scene.backBuffer = backBuffer;
  scene.videoAspect = 1.0f;
  scene.sceneMargin = margin;
}

}  // namespace

const char* FitText(Fit fit) {
  switch (fit) {
    case Fit::Letterbox: return "letterbox";
    case Fit::Fill: return "fill";
    case Fit::Stretch: return "stretch";
  }
  return "?";
}

const char* MarginModeText(MarginMode mode) { return mode == MarginMode::Fit ? "margin fit" : "margin squeeze"; }

void LayoutChange::ApplyTo(Layout& layout) const {
  if (hasFit) layout.fit = values.fit;
  if (hasMargin) layout.margin = values.margin;
  if (hasMirror) layout.mirror = values.mirror;
  if (hasBackground) layout.background = values.background;
}

bool ParseCase(const std::vector<std::string>& arguments, Case& c, std::string& error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--invalid-window") {
      c.invalidWindow = true;
      continue;
    }
    if (name == "--direct") {
      c.direct = true;
      continue;
    }
    if (name == "--verbose" || name == "--realtime") continue;
    if (name == "--repaint") {
      c.repaint = true;
      continue;
    }
    if (name == "--request-storm") {
      c.requestStorm = true;
      continue;
    }
    if (name == "--paused-screenshot") {
      c.pausedScreenshot = true;
      continue;
    }
    if (name == "--mirror") {
      c.layout.mirror = true;
      continue;
    }
    if (name == "--mixing" || name == "--refuse-render-targets") {
      (name == "--mixing" ? c.mixing : c.refuseRenderTargets) = true;
      continue;
    }
    if (i + 1 >= arguments.size()) {
      error = "missing value for " + name;
      return false;
    }
    const std::string& value = arguments[++i];
    bool ok = true;
    if (name == "--capture") {
      // Two values: WHAT@FRAME, then the file.
      Case::Capture capture;
      std::string what;
      ok = i + 1 < arguments.size() && SplitAt(value, what, capture.frame) && (what == "picture" || what == "frame");
      if (!ok) {
        error = "cannot read --capture " + value;
        return false;
      }
      capture.picture = what == "picture";
      capture.file = arguments[++i];
      c.captures.push_back(capture);
      continue;
    }
    if (name == "--rotation") {
      ok = ParseInt(value, c.rotation);
    } else if (name == "--close-window") {
      std::string nothing;
      ok = SplitAt(value, nothing, c.closeWindowAt) && nothing.empty();
    } else if (name == "--windows") {
      ok = ParseInt(value, c.windows) && c.windows >= 1;
    } else if (name == "--stop-run" || name == "--seek-start") {
      std::string nothing;
      int frame = 0;
      ok = SplitAt(value, nothing, frame) && nothing.empty();
      c.replayedFrames += frame + 2;
    } else if (name == "--cycles") {
      ok = ParseInt(value, c.cycles) && c.cycles >= 1;
    } else if (name == "--margin") {
      ok = ParseInt(value, c.margin);
    } else if (name == "--window") {
      ok = ParseSize(value, c.window);
    } else if (name == "--video") {
      ok = ParseSize(value, c.video);
    } else if (name == "--frames") {
      ok = ParseInt(value, c.frames);
      c.framesGiven = true;
    } else if (name == "--fps") {
      c.fps = std::atof(value.c_str());
    } else if (name == "--resize") {
      std::string size;
      Case::Resize resize{};
      ok = SplitAt(value, size, resize.frame) && ParseSize(size, resize.client);
      c.resizes.push_back(resize);
    } else if (name == "--margin-request") {
      std::string margin;
      Case::MarginRequest request{};
      ok = SplitAt(value, margin, request.frame) && ParseInt(margin, request.margin);
      c.marginRequests.push_back(request);
    } else if (name == "--pause") {
      std::string seconds;
      int frame = 0;
      ok = SplitAt(value, seconds, frame);
      if (frame > c.lastPause) c.lastPause = frame;
    } else if (name == "--rotate") {
      std::string rotation;
      Case::Turn turn{};
      ok = SplitAt(value, rotation, turn.frame) && ParseInt(rotation, turn.rotation);
      c.turns.push_back(turn);
    } else if (name == "--fit") {
      ok = ParseFit(value, c.layout.fit);
    } else if (name == "--margin-mode") {
      ok = ParseMarginMode(value, c.layout.margin);
    } else if (name == "--background") {
      ok = ParseColour(value, c.layout.background);
    } else if (name == "--layout") {
      std::string keys;
      LayoutChange change;
      ok = SplitAt(value, keys, change.frame) && ParseLayoutChange(keys, change);
      c.layoutChanges.push_back(change);
    } else if (name == "--renderer") {
      c.renderer = value;
    } else if (name == "--format") {
      c.format = value;
    } else if (name == "--buffers") {
      ok = ParseInt(value, c.buffers);
    } else if (name == "--min-buffers") {
      ok = ParseInt(value, c.minBuffers);
    } else if (name == "--color-space") {
      std::string space = value;
      int frame = 0;
      if (value.find('@') != std::string::npos) ok = SplitAt(value, space, frame);
      ok = ok && ParseColourSpace(space, c.colourSpace);
    } else if (name == "--aspect") {
      ok = ParseSize(value, c.aspect);
      c.aspectGiven = true;
    }  // every other option (position, hold, title, timeout, library) has no say in the picture
    if (!ok) {
      error = "cannot read " + name + " " + value;
      return false;
    }
  }
  if (!c.aspectGiven) c.aspect = c.video;  // both renderers pass (biWidth, biHeight)
  return true;
}

void CompensateAspect(int rotation, int& cx, int& cy, Size backBuffer, Size client) {
  const int dw = backBuffer.width, dh = backBuffer.height, cw = client.width, ch = client.height;
  if ((dw == cw && dh == ch) || dw <= 0 || dh <= 0 || cw <= 0 || ch <= 0) return;
  if (rotation == 90 || rotation == 270) {
    cx = ScaleTruncated(cx, cw, dw);
    cy = ScaleTruncated(cy, ch, dh);
  } else {
    cx = ScaleTruncated(cx, dw, cw);
    cy = ScaleTruncated(cy, dh, ch);
  }
}

Placement Place(int rotation, float videoAspect, int sceneMargin, const Layout& layout, Size backBuffer,
                Size client) {
  Placement placement;
  placement.rotation = rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
  placement.mirror = layout.mirror;
  // Back-buffer pixels; Present stretches them over the client area.
  const Size pixels = backBuffer.width > 0 && backBuffer.height > 0 ? backBuffer : client;
  const double dw = pixels.width, dh = pixels.height;
  // The share of the height left above the margin, in window pixels (at least one
  // row); the same share of the back buffer's height.
  double share = 1.0;
  if (client.height >= 1) {
    int above = client.height - sceneMargin;
    if (above <= 0) above = 1;
    share = static_cast<double>(above) / client.height;
  }
  const bool quarter = placement.rotation == 90 || placement.rotation == 270;
  const double areaWidth = dw, areaHeight = layout.margin == MarginMode::Fit ? dh * share : dh;
  // The picture is 1/videoAspect wide to 1 high on the back buffer, whatever the rotation.
  const double aspect = 1.0 / static_cast<double>(videoAspect);
  const bool wider = areaWidth / areaHeight > aspect;  // the area is wider than the picture
  double width = areaWidth, height = areaHeight;
  switch (layout.fit) {
    case Fit::Letterbox:  // inside the area
      if (wider) width = areaHeight * aspect; else height = areaWidth / aspect;
      break;
    case Fit::Fill:  // over the whole area, the overflow cut
      if (wider) height = areaWidth / aspect; else width = areaHeight * aspect;
      break;
    case Fit::Stretch:
      break;
  }
  double left = (areaWidth - width) / 2, top = (areaHeight - height) / 2, areaBottom = areaHeight;
  if (layout.margin == MarginMode::Squeeze && quarter) {
    // What the fit laid out over the whole area, squeezed by the share towards the
    // top of the part shown: the window's top for a picture that reaches it or is
    // cut there, else the letterboxed picture's own top edge, which stays put (the
    // quad's far edge moves, as it always has).
    const double anchor = std::fmax(top, 0.0);
    top = anchor + (top - anchor) * share;
    height *= share;
    areaBottom = anchor + (areaBottom - anchor) * share;
  }
  const double sx = client.width / dw, sy = client.height / dh;
  placement.left = left * sx;
  placement.top = top * sy;
  placement.width = width * sx;
  placement.height = height * sy;
  placement.areaRight = areaWidth * sx;
  placement.areaBottom = areaBottom * sy;
  return placement;
}

Point MapPicturePoint(const Placement& placement, double u, double v) {
  // (s, t): across and down the picture as it stands on screen, turned clockwise.
  double s = u, t = v;
  switch (placement.rotation) {
    case 90: s = 1.0 - v; t = u; break;
    case 180: s = 1.0 - u; t = 1.0 - v; break;
    case 270: s = v; t = 1.0 - u; break;
    default: break;
  }
  if (placement.mirror) s = 1.0 - s;  // turned first, then flipped left to right on screen
  return Point{placement.left + s * placement.width, placement.top + t * placement.height};
}

bool PicturePointAt(const Placement& placement, double x, double y, double& u, double& v) {
  if (x < placement.areaLeft || x >= placement.areaRight || y < placement.areaTop || y >= placement.areaBottom) {
    return false;
  }
  if (!(placement.width > 0.0) || !(placement.height > 0.0)) return false;
  double s = (x - placement.left) / placement.width;
  const double t = (y - placement.top) / placement.height;
  if (s < 0.0 || s >= 1.0 || t < 0.0 || t >= 1.0) return false;
  if (placement.mirror) s = 1.0 - s;
  switch (placement.rotation) {
    case 90: u = t; v = 1.0 - s; break;
    case 180: u = 1.0 - s; v = 1.0 - t; break;
    case 270: u = 1.0 - t; v = s; break;
    default: u = s; v = t; break;
  }
  return true;
}

bool ShownTexels(const Placement& placement, Size video, TexelRect& texels) {
  if (placement.rotation != 0 || placement.mirror || !(placement.width > 0.0) || !(placement.height > 0.0)) {
    return false;
  }
  // The area's edges in the picture's own units (0..1 across and down), within it.
  const auto part = [](double edge, double start, double extent) {
    return std::fmin(std::fmax((edge - start) / extent, 0.0), 1.0);
  };
  const double u0 = part(placement.areaLeft, placement.left, placement.width);
  const double u1 = part(placement.areaRight, placement.left, placement.width);
  const double v0 = part(placement.areaTop, placement.top, placement.height);
  const double v1 = part(placement.areaBottom, placement.top, placement.height);
  // A thousandth of a texel is the single-precision aspect's rounding, not a texel shown.
  constexpr double kSlack = 1e-3;
  texels.left = static_cast<int>(std::floor(u0 * video.width + kSlack));
  texels.right = static_cast<int>(std::ceil(u1 * video.width - kSlack));
  texels.top = static_cast<int>(std::floor(v0 * video.height + kSlack));
  texels.bottom = static_cast<int>(std::ceil(v1 * video.height - kSlack));
  return texels.left < texels.right && texels.top < texels.bottom;
}

bool Simulate(const Case& c, Outcome& outcome, std::string& error) {
  Size client = c.window;
  SceneState scene;
  // The renderer allocates the surfaces before the first frame:
  // InitializeDevice captures lastClientRect and prepares the scene.
  Prepare(scene, client, c.margin);
  Size lastClient = client;
  int allocatorMargin = c.margin;
  bool pending = false;
  int rotation = c.rotation;
  bool turnPending = false;
  int requestedTurn = 0;
  Layout layout = c.layout;
  int drawnSinceRecreation = 0;
  bool drawnAny = false;
  // Once the screenshot is taken in the pause, later frames change only the count.
  bool shot = false;
  outcome = Outcome{};
  // The picture expected in the pause is the last frame drawn for the new size: a
  // host that does not repaint shows something else there.
  if (c.pausedScreenshot && c.lastPause < 0) {
    error = "--paused-screenshot needs a --pause";
    return false;
  }

  // RenderFrame and the scene's Render, for a frame or a repaint of the last one.
  const auto draw = [&] {
    if (turnPending) {
      // The scene turns: the quad back to the square, the projection to the back
      // buffer's aspect, the camera for the new up vector.
      turnPending = false;
      rotation = requestedTurn;
      scene.videoAspect = 1.0f;
    }
    int cx = c.aspect.width, cy = c.aspect.height;
    CompensateAspect(rotation, cx, cy, scene.backBuffer, client);
    if (cy >= 1) {
      const float factor = (rotation == 90 || rotation == 270) ? static_cast<float>(cx) / static_cast<float>(cy)
                                                               : static_cast<float>(cy) / static_cast<float>(cx);
      if (!(factor == scene.videoAspect)) scene.videoAspect = factor;
    }
    outcome.drawn.push_back(DrawnFrame{client, Place(rotation, scene.videoAspect, scene.sceneMargin, layout,
                                                     scene.backBuffer, client)});
    if (shot) return;
    outcome.client = client;
    outcome.rotation = rotation;
    outcome.backBuffer = scene.backBuffer;
    outcome.sceneMargin = scene.sceneMargin;
    outcome.compensatedCx = cx;
    outcome.compensatedCy = cy;
    outcome.videoAspect = scene.videoAspect;
    outcome.layout = layout;
  };

  for (int frame = 0;; ++frame) {
    if (frame >= c.frames) {
      // The player presents more frames (at most 3) only when the last one was
      // dropped for a re-creation, so that the new device has drawn one.
      const bool needMore = outcome.recreations > 0 && drawnSinceRecreation == 0;
      if (!needMore || frame >= c.frames + 3 || c.renderer != "scripted") break;
    } else {
      const bool inPause = c.pausedScreenshot && frame == c.lastPause;
      bool resized = false;
      for (const auto& resize : c.resizes) {
        if (resize.frame == frame && !inPause) {
          client = resize.client;
          resized = true;
        }
      }
      for (const auto& request : c.marginRequests) {
        if (request.frame == frame) {
          allocatorMargin = request.margin;  // AdviseNotify's margin request
          pending = true;
        }
      }
      bool turned = false;
      for (const auto& turn : c.turns) {
        if (turn.frame == frame && (turn.rotation == 0 || turn.rotation == 90 || turn.rotation == 180 ||
                                    turn.rotation == 270)) {
          requestedTurn = turn.rotation;
          turnPending = true;
          turned = true;
        }
      }
      // VexturnSetLayout: recorded at once, drawn by the next frame or repaint. With
      // --paused-screenshot those of the last pause's frame come in the pause.
      bool laidOut = false;
      for (const auto& change : c.layoutChanges) {
        if (change.frame == frame && !inPause) {
          change.ApplyTo(layout);
          laidOut = true;
        }
      }
      // A repaint after the resize, the turn or the layout draws the last frame again
      // (the turn and the layout taken up); a pending margin request waits for the
      // next frame. Before any frame it draws nothing.
      if (c.repaint && (resized || turned || laidOut) && drawnAny && outcome.recreations == 0) draw();
      if (inPause) {
        // In the pause: the resizes and layouts, the repaint after them, the screenshot.
        for (const auto& resize : c.resizes) {
          if (resize.frame == frame) client = resize.client;
        }
        for (const auto& change : c.layoutChanges) {
          if (change.frame == frame) change.ApplyTo(layout);
        }
        if (drawnAny && outcome.recreations == 0) draw();
        shot = true;
      }
    }
    ++outcome.presentCalls;
    // PresentImage.
    if (pending) {
      scene.sceneMargin = allocatorMargin;
      if (Same(client, lastClient)) {
        pending = false;
      } else {
        lastClient = client;
      }
    }
    if (pending) {
      pending = false;
      ++outcome.recreations;
      outcome.lastFrameDropped = true;
      drawnSinceRecreation = 0;
      if (c.renderer != "scripted") {
        error = "the case re-creates the device, which the system's renderer does not follow";
        return false;
      }
      // New device for the client area; the renderer allocates again through
      // InitializeDevice, which captures lastClientRect and prepares the scene.
      lastClient = client;
      Prepare(scene, client, allocatorMargin);
      continue;
    }
    draw();
    outcome.lastDrawnCall = outcome.presentCalls - 1;
    outcome.lastFrameDropped = false;
    ++drawnSinceRecreation;
    drawnAny = true;
  }
  if (!drawnAny) {
    error = "no frame of the case is drawn";
    return false;
  }

  const Placement placement = Place(outcome.rotation, outcome.videoAspect, outcome.sceneMargin, outcome.layout,
                                    outcome.backBuffer, outcome.client);
  outcome.placement = placement;
  outcome.areaBottom = placement.areaBottom;
  // The shown part of a piece of the picture: its rectangle on screen cut to the area.
  const auto shown = [&](double u0, double v0, double u1, double v1, double& left, double& top, double& right,
                         double& bottom) {
    const Point a = MapPicturePoint(placement, u0, v0), b = MapPicturePoint(placement, u1, v1);
    left = std::fmax(std::fmin(a.x, b.x), placement.areaLeft);
    right = std::fmin(std::fmax(a.x, b.x), placement.areaRight);
    top = std::fmax(std::fmin(a.y, b.y), placement.areaTop);
    bottom = std::fmin(std::fmax(a.y, b.y), placement.areaBottom);
    return right > left && bottom > top;
  };
  shown(0, 0, 1, 1, outcome.left, outcome.top, outcome.right, outcome.bottom);
  for (int i = 0; i < 4; ++i) {
    const double u0 = i % 2 == 0 ? 0.0 : 0.5, v0 = i < 2 ? 0.0 : 0.5;
    double left = 0, top = 0, right = 0, bottom = 0;
    outcome.quadrantShown[i] = shown(u0, v0, u0 + 0.5, v0 + 0.5, left, top, right, bottom);
    outcome.quadrantCentres[i] = Point{(left + right) / 2, (top + bottom) / 2};
  }
  return true;
}

int SelfTest() {
  int failures = 0;
  // The worked values of the aspect compensation.
  const struct {
    int rotation, cx, cy, dw, dh, cw, ch, ex, ey;
  } table[] = {{0, 16, 9, 800, 450, 960, 450, 13, 9},   {180, 16, 9, 800, 450, 800, 600, 16, 6},
               {90, 16, 9, 450, 800, 450, 960, 16, 10}, {90, 16, 9, 800, 450, 960, 450, 19, 9},
               {270, 4, 3, 600, 800, 900, 800, 6, 3},   {0, 4, 3, 800, 600, 640, 480, 5, 3},
               {45, 16, 9, 800, 450, 960, 450, 13, 9},  {0, -16, 9, 800, 450, 960, 450, -13, 9},
               {90, 1, 1, 100, 100, 50, 50, 0, 0},      {0, 16, 9, 800, 450, 800, 450, 16, 9},
               {0, 16, 9, 0, 0, 960, 450, 16, 9}};
  for (const auto& row : table) {
    int cx = row.cx, cy = row.cy;
    CompensateAspect(row.rotation, cx, cy, Size{row.dw, row.dh}, Size{row.cw, row.ch});
    if (cx != row.ex || cy != row.ey) {
      std::printf("self-test: compensation at %d of (%d,%d) %dx%d -> %dx%d gave (%d,%d), not (%d,%d)\n", row.rotation,
                  row.cx, row.cy, row.dw, row.dh, row.cw, row.ch, cx, cy, row.ex, row.ey);
      ++failures;
    }
  }
  // A 4:3 picture at 0 degrees fills an 800 x 600 window exactly, to the pixel (the eye
  // stands where the quad fills the field of view; at 2.42 it fell a quarter of a
  // percent short: 0.96, 0.72, 799.04, 599.28); at 90 degrees with a margin of 100 it
  // stands 3 wide to 4 high (450 x 600 squeezed into the top 500 rows). A video at its
  // own size covers its window's pixels exactly, turned or letterboxed in whole rows.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    double left, top, right, bottom;
  } cases[] = {
      {"4:3 at 0", {"--rotation", "0"}, 0, 0, 800, 600},
      {"4:3 at 90, margin 100", {"--rotation", "90", "--margin", "100"}, 175, 0, 625, 500},
      {"4:3 at 270, margin 100", {"--rotation", "270", "--margin", "100"}, 175, 0, 625, 500},
      {"4:3 at 0, margin 100", {"--rotation", "0", "--margin", "100"}, 0, 0, 800, 600},
      {"own size at 0", {"--video", "640x480", "--window", "640x480"}, 0, 0, 640, 480},
      {"own size at 90", {"--rotation", "90", "--video", "640x480", "--window", "480x640"}, 0, 0, 480, 640},
      {"own size at 270, odd", {"--rotation", "270", "--video", "517x333", "--window", "333x517"}, 0, 0, 333, 517},
      {"640x360 in 640x480", {"--video", "640x360", "--window", "640x480"}, 0, 60, 640, 420},
      // The layouts. MARGIN_FIT keeps the aspect above the strip at every rotation;
      // FILL covers the area and is cut to it; STRETCH covers it exactly; a squeeze
      // lays out over the whole area, then presses it into the rows above the margin.
      {"4:3 at 90, margin 100, margin fit", {"--rotation", "90", "--margin", "100", "--margin-mode", "fit"}, 212.5, 0,
       587.5, 500},
      {"4:3 at 0, margin 100, margin fit", {"--margin", "100", "--margin-mode", "fit"}, 66.67, 0, 733.33, 500},
      {"own size at 0, margin 100, margin fit", {"--window", "640x580", "--margin", "100", "--margin-mode", "fit"}, 0,
       0, 640, 480},
      {"own size at 270, margin 100, margin fit",
       {"--rotation", "270", "--window", "480x740", "--margin", "100", "--margin-mode", "fit", "--mirror"}, 0, 0, 480,
       640},
      {"margin fit with a margin over the window", {"--margin", "9999", "--margin-mode", "fit"}, 399.33, 0, 400.67, 1},
      {"16:9 fill at 0", {"--video", "1280x720", "--fit", "fill"}, 0, 0, 800, 600},
      {"4:3 fill at 90, margin 100, squeeze", {"--rotation", "90", "--margin", "100", "--fit", "fill"}, 0, 0, 800,
       500},
      {"4:3 fill at 90, margin 100, margin fit",
       {"--rotation", "90", "--margin", "100", "--fit", "fill", "--margin-mode", "fit"}, 0, 0, 800, 500},
      {"4:3 stretch at 90, margin 100, squeeze", {"--rotation", "90", "--margin", "100", "--fit", "stretch"}, 0, 0,
       800, 500},
      {"16:9 stretch at 0, margin 100", {"--video", "1280x720", "--fit", "stretch", "--margin", "100"}, 0, 0, 800,
       600},
      // Squeezed towards the letterboxed picture's own top edge, not the window's: the
      // picture without a layout, as it always was.
      {"16:9 at 90 in 400x1000, margin 100", {"--rotation", "90", "--video", "1280x720", "--window", "400x1000",
                                               "--margin", "100"}, 0, 144.44, 400, 784.44},
      {"a layout while playing", {"--frames", "20", "--layout", "fit=stretch,margin=fit@10", "--margin", "100"}, 0, 0,
       800, 500},
  };
  for (const auto& test : cases) {
    Case c;
    std::string error;
    Outcome outcome;
    if (!ParseCase(test.arguments, c, error) || !Simulate(c, outcome, error)) {
      std::printf("self-test %s: %s\n", test.name, error.c_str());
      ++failures;
      continue;
    }
    // Within a hundredth of a pixel: the old shortfall was about a pixel at each edge.
    const bool ok = std::fabs(outcome.left - test.left) < 0.01 && std::fabs(outcome.top - test.top) < 0.01 &&
                    std::fabs(outcome.right - test.right) < 0.01 && std::fabs(outcome.bottom - test.bottom) < 0.01;
    if (!ok) {
      std::printf("self-test %s: picture at (%.2f, %.2f)-(%.2f, %.2f), not (%.2f, %.2f)-(%.2f, %.2f)\n", test.name,
                  outcome.left, outcome.top, outcome.right, outcome.bottom, test.left, test.top, test.right,
                  test.bottom);
      ++failures;
    }
  }
  // The texels an upright picture shows: the centred crop of a fill (rounded out to
  // whole texels where its edge falls inside one), the whole video otherwise; none
  // for a turned picture.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool shown;
    TexelRect texels;
  } texelCases[] = {
      {"4:3 fill in 800x450", {"--fit", "fill", "--window", "800x450"}, true, {0, 60, 640, 420}},
      {"4:3 fill in 640x470", {"--fit", "fill", "--window", "640x470"}, true, {0, 5, 640, 475}},
      {"4:3 fill in 1000x690", {"--fit", "fill", "--window", "1000x690"}, true, {0, 19, 640, 461}},
      {"16:9 fill in 800x600", {"--fit", "fill", "--video", "1280x720"}, true, {160, 0, 1120, 720}},
      {"4:3 stretch in 1000x500", {"--fit", "stretch", "--window", "1000x500"}, true, {0, 0, 640, 480}},
      {"4:3 letterboxed in 1000x500", {"--window", "1000x500"}, true, {0, 0, 640, 480}},
      {"4:3 fill at 90", {"--fit", "fill", "--rotation", "90"}, false, {}},
      {"4:3 fill mirrored", {"--fit", "fill", "--mirror"}, false, {}},
  };
  for (const auto& test : texelCases) {
    Case c;
    std::string error;
    Outcome outcome;
    TexelRect texels;
    if (!ParseCase(test.arguments, c, error) || !Simulate(c, outcome, error)) {
      std::printf("self-test %s: %s\n", test.name, error.c_str());
      ++failures;
      continue;
    }
    const bool shown = ShownTexels(outcome.placement, c.video, texels);
    const TexelRect& want = test.texels;
    if (shown != test.shown || (shown && (texels.left != want.left || texels.top != want.top ||
                                          texels.right != want.right || texels.bottom != want.bottom))) {
      std::printf("self-test %s: texels shown %d (%d,%d)-(%d,%d), not %d (%d,%d)-(%d,%d)\n", test.name, shown,
                  texels.left, texels.top, texels.right, texels.bottom, test.shown, want.left, want.top, want.right,
                  want.bottom);
      ++failures;
    }
    if (outcome.drawn.size() != static_cast<std::size_t>(c.frames)) {
      std::printf("self-test %s: %zu frames drawn, not %d\n", test.name, outcome.drawn.size(), c.frames);
      ++failures;
    }
  }
  // A resize followed by a margin request re-creates the device on the scripted renderer.
  {
    Case c;
    std::string error;
    Outcome outcome;
    ParseCase({"--renderer", "scripted", "--frames", "6", "--resize", "640x480@5", "--margin-request", "10@5"}, c,
              error);
    if (!Simulate(c, outcome, error) || outcome.recreations != 1 || outcome.presentCalls != 7 ||
        outcome.backBuffer.width != 640) {
      std::printf("self-test re-creation: %d re-creations, %d calls, back buffer %d wide %s\n", outcome.recreations,
                  outcome.presentCalls, outcome.backBuffer.width, error.c_str());
      ++failures;
    }
    Case same;
    ParseCase({"--renderer", "vmr9", "--margin-request", "10@5"}, same, error);
    if (!Simulate(same, outcome, error) || outcome.recreations != 0 || outcome.sceneMargin != 10) {
      std::printf("self-test margin request without resize: %d re-creations, margin %d\n", outcome.recreations,
                  outcome.sceneMargin);
      ++failures;
    }
  }
  std::printf("self-test: %d failure(s)\n", failures);
  return failures;
}

}  // namespace e2e
