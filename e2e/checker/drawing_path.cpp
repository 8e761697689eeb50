/*
 * Checks that the frames read from the call trace were drawn the way a list such as
 * "present,copy@8" says. ParseDrawnBy turns the list into ways with rising first frames;
 * CheckDrawingPath gives each way its stretch of frames and asks Mismatch about them one by one,
 * with the rectangles that PresentRectsOf takes from the model's frame. NoteFrames adds what the
 * trace shows, grouped by Describe, to the findings whatever the verdict. The self-test runs the
 * same functions on hand-made frames and a simulated case.
 */
#include "drawing_path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "text.h"

namespace e2e {
namespace {

// ParsePath compares with these spellings, so changing one changes the lists that are accepted.
const char* PathName(DrawingPath path) {
  switch (path) {
    case DrawingPath::kCopy: return "copy";
    case DrawingPath::kQuad: return "quad";
    case DrawingPath::kPresent: return "present";
    case DrawingPath::kShader: return "shader";
  }
  return "?";
}

bool ParsePath(const std::string& text, DrawingPath& path) {
  // A new path has to be added here as well as to PathName's switch, or its name is refused.
  // `path` stays untouched when nothing matches.
  for (const DrawingPath candidate : {DrawingPath::kCopy, DrawingPath::kQuad, DrawingPath::kPresent, DrawingPath::kShader}) {
    if (text != PathName(candidate)) continue;
    path = candidate;
    return true;
  }
  return false;
}

const char* IntoText(SwapChainKind into) {
  switch (into) {
    case SwapChainKind::kNone: return "a surface that is no back buffer";
    case SwapChainKind::kImplicit: return "the device's back buffer";
    case SwapChainKind::kAdditional: return "an additional swap chain's back buffer";
    case SwapChainKind::kUnknown: return "the back buffer of a swap chain never seen made";
  }
  return "?";
}

const char* PresenterText(const TracedFrame& frame) {
  if (!frame.throughChain) return "the device's Present";
  switch (frame.presentedBy) {
    case SwapChainKind::kImplicit: return "the implicit swap chain's own Present";
    case SwapChainKind::kAdditional: return "an additional swap chain's Present";
    default: return "the Present of a swap chain never seen made";
  }
}

// What the trace shows of a frame, in words (the notes group the frames alike).
std::string Describe(const TracedFrame& frame) {
  // NoteFrames compares these texts to decide whether two frames are alike, so what is left out
  // here does not separate them: frames that differ only in the chain's address fall into one
  // group.
  std::string copies = Format("StretchRect %zu", frame.copies.size());
  for (std::size_t i = 0; i < frame.copies.size(); ++i) {
    const TracedCopy& copy = frame.copies[i];
    copies += Format("%s%s to %s into %s", i == 0 ? " (" : "; ", RectText(copy.source).c_str(),
                     RectText(copy.destination).c_str(), IntoText(copy.into));
  }
  if (!frame.copies.empty()) copies += ")";
  return Format("%s, DrawPrimitive %d, pixel-shader draws %d, %s with source %s and dest %s", copies.c_str(),
                frame.draws, frame.shaderDraws, PresenterText(frame), RectText(frame.source).c_str(),
                RectText(frame.destination).c_str());
}

// What the present way must show for one frame of the model.
struct PresentRects {
  bool upright = false;  // false: the model shows no upright, unmirrored picture
  TraceRect whole, source, destination;
};

PresentRects PresentRectsOf(const DrawnFrame& drawn, Size video) {
  PresentRects rects;
  TexelRect texels;
  // For 640x480 filled into 800x450 the scale is 1.25: 450 / 1.25 = 360 rows show and (480 - 360)
  // / 2 = 60 are cut at the top. The source is then (0,60)-(640,420) and the destination
  // (0,0)-(800,450).
  rects.upright = ShownTexels(drawn.placement, video, texels);
  rects.whole = MakeTraceRect(0, 0, video.width, video.height);
  rects.source = MakeTraceRect(texels.left, texels.top, texels.right, texels.bottom);
  rects.destination = MakeTraceRect(0, 0, drawn.client.width, drawn.client.height);
  return rects;
}

// Why `frame` was not drawn `path`; empty when it was.
std::string Mismatch(const TracedFrame& frame, DrawingPath path, const PresentRects& rects) {
  // Needs both rectangles null: a device's Present with explicit ones is refused on the copy, quad
  // and shader ways.
  const bool devicePresent = !frame.throughChain && frame.source.null && frame.destination.null;
  const std::size_t copies = frame.copies.size();
  // The checks of a way run in order and the first that fails gives the reason, so a frame wrong
  // in several respects names one.
  switch (path) {
    case DrawingPath::kCopy:
      if (copies != 1 || frame.copies[0].into != SwapChainKind::kImplicit) {
        return "not one StretchRect onto the device's back buffer";
      }
      if (frame.draws != 0) return "drawn too";
      if (!devicePresent) return "not the device's Present(NULL, NULL, ...)";
      return {};
    case DrawingPath::kQuad:
      if (frame.draws != 1) return "not one draw";
      // No copy, or a single one into a surface that is no back buffer, is accepted. shaderDraws
      // is not looked at here, so the quad may be drawn with or without a pixel shader.
      if (copies > 1 || (copies == 1 && frame.copies[0].into != SwapChainKind::kNone)) {
        return "a StretchRect other than one into the copy texture";
      }
      if (!devicePresent) return "not the device's Present(NULL, NULL, ...)";
      return {};
    case DrawingPath::kShader:
      // The two counts together say that the frame's one draw was the shaded one; a quad without a
      // shader has 1 and 0 and fails.
      if (frame.draws != 1 || frame.shaderDraws != 1) return "not one draw with a pixel shader set";
      if (copies != 0) return "a StretchRect too";
      if (!devicePresent) return "not the device's Present(NULL, NULL, ...)";
      return {};
    case DrawingPath::kPresent:
      // Asked first, because the source rectangle compared below has a meaning only when
      // ShownTexels succeeded.
      if (!rects.upright) return "the model shows no upright, unmirrored picture there";
      if (!frame.throughChain || frame.presentedBy != SwapChainKind::kAdditional) {
        return "not presented on an additional swap chain";
      }
      // `into` would not tell two additional chains apart, so the address copied into must also be
      // the one presented.
      if (copies != 1 || frame.copies[0].into != SwapChainKind::kAdditional || frame.copies[0].chain != frame.chain) {
        return "not one StretchRect into the back buffer of the chain presented";
      }
      // The source has to be spelled out: a null one does not equal the whole-video rectangle and
      // fails. The destination may be null or that same rectangle.
      if (!(frame.copies[0].source == rects.whole) ||
          !(frame.copies[0].destination.null || frame.copies[0].destination == rects.whole)) {
        return "the copy is not the whole video " + RectText(rects.whole) + " 1:1";
      }
      if (frame.draws != 0) return "drawn too";
      // Exact equality, so a rectangle one texel off or a null one fails.
      if (!(frame.source == rects.source) || !(frame.destination == rects.destination)) {
        return "presented with source " + RectText(frame.source) + " and dest " + RectText(frame.destination) +
               ", not " + RectText(rects.source) + " and " + RectText(rects.destination);
      }
      return {};
  }
  return "?";
}

const char* PathText(DrawingPath path) {
  switch (path) {
    case DrawingPath::kCopy:
      return "copied onto the back buffer (one StretchRect, no draw, the device's Present)";
    case DrawingPath::kQuad:
      return "drawn as the quad (one draw, at most one StretchRect into the copy texture, the device's Present)";
    case DrawingPath::kShader:
      return "converted and drawn in one pass (one draw with a pixel shader set, no StretchRect, the device's Present)";
    case DrawingPath::kPresent:
      return "left to Present (one StretchRect of the whole video into an additional swap chain's back buffer, no "
             "draw, that chain's Present from the texels shown onto the client area)";
  }
  return "?";
}

// The counts of every frame, and the frames alike grouped, as notes.
void NoteFrames(const std::vector<TracedFrame>& frames, Findings& findings) {
  // `count` picks the number to range over. frames.front() needs at least one frame, which
  // CheckDrawingPath makes sure of before it calls NoteFrames.
  const auto range = [&](auto count) {
    int low = count(frames.front()), high = low;
    for (const TracedFrame& frame : frames) {
      low = std::min(low, count(frame));
      high = std::max(high, count(frame));
    }
    return Format("%d..%d", low, high);
  };
  const auto copies = [](const TracedFrame& f) { return static_cast<int>(f.copies.size()); };
  const auto draws = [](const TracedFrame& f) { return f.draws; };
  const auto shaded = [](const TracedFrame& f) { return f.shaderDraws; };
  const auto chained = static_cast<long>(std::count_if(frames.begin(), frames.end(), [](const TracedFrame& f) {
    return f.throughChain && f.presentedBy == SwapChainKind::kAdditional;
  }));
  findings.push_back(Note(Format("d3d9 trace: %zu frames presented, per frame StretchRect %s, DrawPrimitive %s, "
                                 "pixel-shader draws %s; %ld presented on an additional swap chain",
                                 frames.size(), range(copies).c_str(), range(draws).c_str(), range(shaded).c_str(),
                                 chained)));
  std::size_t start = 0;
  // i runs one past the last frame so that the final run is written too; the size test comes first
  // and keeps frames[i] in range. Frames that look like A, A, B, A give the notes 0..1, 2..2 and
  // 3..3, as only neighbours are joined.
  for (std::size_t i = 1; i <= frames.size(); ++i) {
    if (i < frames.size() && Describe(frames[i]) == Describe(frames[start])) continue;
    findings.push_back(Note(Format("d3d9 trace: frames %zu..%zu: %s", start, i - 1, Describe(frames[start]).c_str())));
    start = i;
  }
}

}  // namespace

// Splits at commas and reads PATH or PATH@FRAME: "present,copy@8,present@16" becomes present from
// 0, copy from 8 and present from 16. On false, `ways` holds just the items accepted before the
// bad one.
bool ParseDrawnBy(const std::string& text, std::vector<DrawnBy>& ways) {
  ways.clear();
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto at = item.find('@');
    DrawnBy way;
    // Without an @, `at` is npos and substr takes the whole item. An empty item matches no path
    // name, which refuses both "" and "copy,".
    if (!ParsePath(item.substr(0, at), way.path)) return false;
    if (ways.empty() != (at == std::string::npos)) return false;  // the first from frame 0, the others from one named
    if (at != std::string::npos) {
      char* end = nullptr;
      const std::string frame = item.substr(at + 1);
      way.fromFrame = static_cast<int>(std::strtol(frame.c_str(), &end, 10));
      // strtol stops at the first character that is no digit, so 8x leaves *end at x. An empty
      // number is tested apart, as there *end is already the terminator. First frames must rise
      // strictly: 8 after 8 is refused.
      if (frame.empty() || *end != '\0' || way.fromFrame <= ways.back().fromFrame) return false;
    }
    ways.push_back(way);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

Findings CheckDrawingPath(const std::vector<TracedFrame>& frames, const std::vector<DrawnBy>& ways,
                          const Outcome& expected, Size video, long answered) {
  Findings findings;
  // The code below takes frames.front() and expected.drawn.size() - 1, which need lists that are
  // not empty.
  if (frames.empty() || ways.empty() || expected.drawn.empty()) {
    return {Finding{false, "no frame in the trace, no way named or no frame in the model"}};
  }
  NoteFrames(frames, findings);
  // A lost or extra Present fails here even if the frames in the trace are drawn as asked.
  findings.push_back(Finding{static_cast<long>(frames.size()) == answered,
                             Format("every frame and repaint answered with success presented once: %zu Presents in "
                                    "the trace, %ld answered",
                                    frames.size(), answered)});
  for (std::size_t w = 0; w < ways.size(); ++w) {
    const std::size_t first = static_cast<std::size_t>(ways[w].fromFrame);
    // A way ends where the next begins, the last one at the end of the trace.
    // "present,copy@8,present@16" over 24 frames checks 0..7, 8..15 and 16..23.
    const std::size_t end = w + 1 < ways.size() ? static_cast<std::size_t>(ways[w + 1].fromFrame) : frames.size();
    // A way that reaches beyond the trace fails whole, before frames[i] could run past the end.
    // With "copy,quad@5" and 3 frames, copy fails as 5 > 3 and quad as 5 >= 3.
    if (first >= end || end > frames.size()) {
      findings.push_back(Finding{false, Format("frames %zu..%zu %s: the trace has %zu frames", first, end - 1,
                                               PathText(ways[w].path), frames.size())});
      continue;
    }
    std::size_t other = 0;
    std::string firstMismatch;
    for (std::size_t i = first; i < end; ++i) {
      // A file may present more frames than the model plays: those are its last.
      const DrawnFrame& drawn = expected.drawn[std::min(i, expected.drawn.size() - 1)];
      const std::string why = Mismatch(frames[i], ways[w].path, PresentRectsOf(drawn, video));
      if (why.empty()) continue;
      // Mismatches are all counted, but the first alone is explained.
      if (other++ == 0) firstMismatch = Format(" (the first, frame %zu: %s)", i, why.c_str());
    }
    findings.push_back(Finding{other == 0, Format("frames %zu..%zu %s: %zu of %zu otherwise%s", first, end - 1,
                                                  PathText(ways[w].path), other, end - first,
                                                  firstMismatch.c_str())});
  }
  return findings;
}

int DrawingPathSelfTest() {
  int failures = 0;
  const auto expect = [&](bool ok, const std::string& what) {
    if (ok) return;
    std::printf("self-test of the drawing path: %s\n", what.c_str());
    ++failures;
  };
  // The way lists.
  std::vector<DrawnBy> ways;
  expect(ParseDrawnBy("present,copy@8,present@16", ways) && ways.size() == 3 && ways[1].fromFrame == 8 &&
             ways[2].path == DrawingPath::kPresent,
         "present,copy@8,present@16 is three ways");
  // copy@0 fails because the first way takes no frame number, and copy,quad because a later way
  // needs one.
  for (const char* bad : {"", "blit", "copy@0", "copy,quad", "copy,quad@8,present@8", "copy,quad@x", "copy,"}) {
    expect(!ParseDrawnBy(bad, ways), std::string("\"") + bad + "\" is refused");
  }

  // The model of a 640x480 video filled into 800x450 (rows 60..420 show), three
  // frames, and frames made up as each way draws them.
  Case c;
  std::string error;
  Outcome model;
  // The expected rectangles come from this simulated case, so without a model the remaining checks
  // cannot run.
  if (!ParseCase({"--fit", "fill", "--window", "800x450", "--frames", "3"}, c, error) ||
      !Simulate(c, model, error)) {
    std::printf("self-test of the drawing path: %s\n", error.c_str());
    return failures + 1;
  }
  TracedFrame copied;
  copied.copies.push_back({MakeTraceRect(0, 60, 640, 420), MakeTraceRect(0, 0, 800, 450), SwapChainKind::kImplicit,
                           "implicit"});
  TracedFrame quad;
  quad.draws = 1;
  TracedFrame converted = quad;
  converted.copies.push_back({TraceRect{}, TraceRect{}, SwapChainKind::kNone, ""});
  TracedFrame left;
  left.copies.push_back({MakeTraceRect(0, 0, 640, 480), TraceRect{}, SwapChainKind::kAdditional, "chain"});
  left.throughChain = true;
  left.presentedBy = SwapChainKind::kAdditional;
  left.chain = "chain";
  left.source = MakeTraceRect(0, 60, 640, 420);
  left.destination = MakeTraceRect(0, 0, 800, 450);
  const auto judged = [&](const std::vector<TracedFrame>& frames, const char* drawnBy, long answered) {
    std::vector<DrawnBy> list;
    ParseDrawnBy(drawnBy, list);
    const Findings findings = CheckDrawingPath(frames, list, model, c.video, answered);
    return std::all_of(findings.begin(), findings.end(), [](const Finding& f) { return f.ok; });
  };
  expect(judged({copied, copied, copied}, "copy", 3), "copied frames pass as copy");
  expect(judged({quad, converted, quad}, "quad", 3), "the quad, converted or not, passes as quad");
  expect(judged({left, left, left}, "present", 3), "frames left to Present pass as present");
  expect(judged({left, copied, left}, "present,copy@1,present@2", 3), "a switch passes frame by frame");
  // Frame 1 is still left to Present where the list asks for a copy.
  expect(!judged({left, left, copied}, "present,copy@1,present@2", 3), "a switch a frame late fails");
  // The frames themselves are right; 3 Presents against 4 answered is what fails.
  expect(!judged({left, left, left}, "present", 4), "a frame answered but not presented fails");
  expect(!judged({copied, copied, copied}, "present", 3), "copied frames fail as present");
  expect(!judged({left, left, left}, "copy", 3), "frames left to Present fail as copy");
  expect(!judged({copied, copied, copied}, "quad", 3), "copied frames fail as quad");
  expect(!judged({quad, quad, quad}, "copy,quad@5", 3), "a way from a frame past the trace fails");
  // The library's own conversion: one draw through its pixel shader, nothing copied.
  TracedFrame shaded = quad;
  shaded.shaderDraws = 1;
  TracedFrame shadedAfterCopy = shaded;
  shadedAfterCopy.copies.push_back({TraceRect{}, TraceRect{}, SwapChainKind::kNone, ""});
  expect(judged({shaded, shaded, shaded}, "shader", 3), "frames drawn through the shader pass as shader");
  expect(!judged({quad, quad, quad}, "shader", 3), "the quad without a pixel shader fails as shader");
  expect(!judged({shadedAfterCopy, shaded, shaded}, "shader", 3), "a StretchRect into the copy texture fails as shader");
  expect(!judged({copied, copied, copied}, "shader", 3), "copied frames fail as shader");

  // Each thing the present way must have, taken away in turn.
  TracedFrame wrong = left;
  wrong.source = MakeTraceRect(0, 0, 640, 480);
  expect(!judged({wrong, wrong, wrong}, "present", 3), "the whole video presented under FILL fails");
  // Starting again from `left` keeps one difference at a time, so the refusal is due to the part
  // just changed.
  wrong = left;
  wrong.destination = MakeTraceRect(0, 0, 640, 480);
  expect(!judged({wrong, wrong, wrong}, "present", 3), "a destination other than the client area fails");
  wrong = left;
  // The kind is still kAdditional, so this exercises the comparison of the chains' addresses.
  wrong.copies[0].chain = "another";
  expect(!judged({wrong, wrong, wrong}, "present", 3), "a copy into another chain than the one presented fails");
  wrong = left;
  wrong.copies[0].source = MakeTraceRect(0, 60, 640, 420);
  expect(!judged({wrong, wrong, wrong}, "present", 3), "a copy of the crop only fails");
  wrong = left;
  wrong.draws = 1;
  expect(!judged({wrong, wrong, wrong}, "present", 3), "a draw on the present way fails");
  wrong = left;
  wrong.presentedBy = SwapChainKind::kImplicit;
  expect(!judged({wrong, wrong, wrong}, "present", 3), "the implicit chain's own Present fails");
  wrong = copied;
  // Copy and draws stay right; the explicit source alone stops it counting as the device's
  // Present(NULL, NULL, ...).
  wrong.source = MakeTraceRect(0, 0, 800, 450);
  expect(!judged({wrong, wrong, wrong}, "copy", 3), "the device's Present with rectangles fails as copy");
  return failures;
}

}  // namespace e2e
