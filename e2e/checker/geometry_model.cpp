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

bool Same(Size a, Size b) { return a.width == b.width && a.height == b.height; }

// Signed 32-bit product, its low 32 bits, then truncation toward zero.
int ScaleTruncated(int value, int numerator, int denominator) {
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * static_cast<std::uint32_t>(numerator));
  return static_cast<int>(product / denominator);
}

// The state of the presenter and its scene that decides what a frame looks like.
struct SceneState {
  Size backBuffer;
  float videoAspect = 1.0f;       // set to 1.0 by Prepare
  float projectionAspect = 1.0f;  // what the fit projection was built with
  int sceneMargin = 0;
};

void Prepare(SceneState& scene, Size backBuffer, int margin) {
  scene.backBuffer = backBuffer;
  scene.videoAspect = 1.0f;
  const float backBufferAspect =
      backBuffer.height == 0 ? 1.0f : static_cast<float>(backBuffer.width) / static_cast<float>(backBuffer.height);
  scene.projectionAspect = backBufferAspect;
  scene.sceneMargin = margin;
}

}  // namespace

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
    if (name == "--paused-screenshot") {
      c.pausedScreenshot = true;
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
    } else if (name == "--renderer") {
      c.renderer = value;
    } else if (name == "--format") {
      c.format = value;
    } else if (name == "--buffers") {
      ok = ParseInt(value, c.buffers);
    } else if (name == "--min-buffers") {
      ok = ParseInt(value, c.minBuffers);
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

Point MapPicturePoint(int rotation, float projectionAspect, int sceneMargin, Size backBuffer, Size client, double u,
                      double v) {
  // The fit projection with fovY = pi/4 (single precision).
  const float half = 0.7853982f * 0.5f;
  const float yScale = std::cos(half) / std::sin(half);
  float m11, m22;
  if (projectionAspect >= 1.0f) {
    m11 = yScale / projectionAspect;
    m22 = yScale;
  } else {
    m11 = yScale;
    m22 = yScale * projectionAspect;
  }
  // The quad's moved edge for the margin, from the client height.
  double left = -1.0, right = 1.0;
  const int h = client.height;
  if (h >= 1) {
    int n = h - sceneMargin;
    if (n <= 0) n = 1;
    if (rotation == 270) left = 1.0 - static_cast<double>(static_cast<float>(2 * n) / static_cast<float>(h));
    if (rotation == 90) right = static_cast<double>(static_cast<float>(2 * n) / static_cast<float>(h)) - 1.0;
  }
  const double wx = left + u * (right - left);
  const double wy = 1.0 - 2.0 * v;
  // The camera's up vector turns the picture (the scene's look-at view).
  double vx = wx, vy = wy;
  switch (rotation) {
    case 90: vx = wy; vy = -wx; break;
    case 180: vx = -wx; vy = -wy; break;
    case 270: vx = -wy; vy = wx; break;
    default: break;
  }
  // The quad at z = 0, the eye at z = -yScale: the quad exactly fills the shorter side.
  const double depth = static_cast<double>(yScale);
  // The half-pixel offset of the back buffer: -1/width across, +1/height up.
  const Size pixels = backBuffer.width > 0 && backBuffer.height > 0 ? backBuffer : client;
  const double ndcX = vx * m11 / depth - 1.0 / pixels.width;
  const double ndcY = vy * m22 / depth + 1.0 / pixels.height;
  // Direct3D's viewport puts back-buffer pixel centres on integers; the model counts
  // in pixel areas (pixel i covers i..i+1), half a pixel further on. Present then
  // stretches the back buffer over the client area.
  const double backX = (ndcX + 1.0) * 0.5 * pixels.width + 0.5;
  const double backY = (1.0 - ndcY) * 0.5 * pixels.height + 0.5;
  return Point{backX * client.width / pixels.width, backY * client.height / pixels.height};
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
      scene.projectionAspect = scene.backBuffer.height == 0 ? 1.0f
                                   : static_cast<float>(scene.backBuffer.width) /
                                         static_cast<float>(scene.backBuffer.height);
    }
    int cx = c.aspect.width, cy = c.aspect.height;
    CompensateAspect(rotation, cx, cy, scene.backBuffer, client);
    if (cy >= 1) {
      const float factor = (rotation == 90 || rotation == 270) ? static_cast<float>(cx) / static_cast<float>(cy)
                                                               : static_cast<float>(cy) / static_cast<float>(cx);
      if (!(factor == scene.videoAspect)) {
        scene.videoAspect = factor;
        const float backBufferAspect = scene.backBuffer.height == 0 ? 1.0f
                                           : static_cast<float>(scene.backBuffer.width) /
                                                 static_cast<float>(scene.backBuffer.height);
        scene.projectionAspect = factor * backBufferAspect;
      }
    }
    if (shot) return;
    outcome.client = client;
    outcome.rotation = rotation;
    outcome.backBuffer = scene.backBuffer;
    outcome.sceneMargin = scene.sceneMargin;
    outcome.compensatedCx = cx;
    outcome.compensatedCy = cy;
    outcome.projectionAspect = scene.projectionAspect;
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
      // A repaint after the resize or the turn draws the last frame again (the turn
      // taken up); a pending margin request waits for the next frame. Before any
      // frame it draws nothing.
      if (c.repaint && (resized || turned) && drawnAny && outcome.recreations == 0) draw();
      if (inPause) {
        // In the pause: the resizes, the repaint after them, the screenshot.
        for (const auto& resize : c.resizes) {
          if (resize.frame == frame) client = resize.client;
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

  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& corner : corners) {
    const Point p = MapPicturePoint(outcome.rotation, outcome.projectionAspect, outcome.sceneMargin, outcome.backBuffer,
                                    outcome.client, corner[0], corner[1]);
    left = std::fmin(left, p.x);
    right = std::fmax(right, p.x);
    top = std::fmin(top, p.y);
    bottom = std::fmax(bottom, p.y);
  }
  outcome.left = std::fmax(left, 0.0);
  outcome.top = std::fmax(top, 0.0);
  outcome.right = std::fmin(right, static_cast<double>(outcome.client.width));
  outcome.bottom = std::fmin(bottom, static_cast<double>(outcome.client.height));
  const double centres[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
  for (int i = 0; i < 4; ++i) {
    outcome.quadrantCentres[i] = MapPicturePoint(outcome.rotation, outcome.projectionAspect, outcome.sceneMargin,
                                                 outcome.backBuffer, outcome.client, centres[i][0], centres[i][1]);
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
