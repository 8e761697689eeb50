/*
 * Sorts present spans into groups by their overlap with capture spans, then reduces each group to
 * a count, a median and a maximum. FramesBesideCaptures does the sorting through the span
 * predicates and hands each group to Durations. Nothing is kept between calls, and the input spans
 * need no order.
 */
#include "timing/capture_wait.h"

#include <algorithm>

namespace play {
namespace {

bool OverlapsAny(const CallSpan& span, const std::vector<CallSpan>& others) {
  return std::any_of(others.begin(), others.end(), [&](const CallSpan& other) { return Overlap(span, other); });
}

bool BeganInsideAny(const CallSpan& span, const std::vector<CallSpan>& others) {
  return std::any_of(others.begin(), others.end(), [&](const CallSpan& other) { return BeganInside(span, other); });
}

}  // namespace

bool Overlap(const CallSpan& a, const CallSpan& b) { return a.start < b.end && b.start < a.end; }

// With outer 10 to 20, a start at 10 counts and one at 20 does not.
bool BeganInside(const CallSpan& inner, const CallSpan& outer) {
  return outer.start <= inner.start && inner.start < outer.end;
}

DurationFigures Durations(const std::vector<CallSpan>& spans, LONGLONG ticksPerSecond) {
  DurationFigures figures;
  figures.count = spans.size();
  // The count survives a non-positive tick rate; returning here also keeps the median's indexing
  // off an empty vector.
  if (spans.empty() || ticksPerSecond <= 0) return figures;
  std::vector<double> us;
  us.reserve(spans.size());
  for (const CallSpan& span : spans) {
    us.push_back(static_cast<double>(span.end - span.start) * 1e6 / static_cast<double>(ticksPerSecond));
  }
  std::sort(us.begin(), us.end());
  const std::size_t n = us.size();
  // Lengths 1, 2, 4, 9 give (2 + 4) / 2 = 3.
  figures.medianUs = n % 2 != 0 ? us[n / 2] : (us[n / 2 - 1] + us[n / 2]) / 2;
  figures.worstUs = us.back();
  return figures;
}

CaptureWait FramesBesideCaptures(const std::vector<CallSpan>& presents, const std::vector<CallSpan>& kind,
                                 const std::vector<CallSpan>& all, LONGLONG ticksPerSecond) {
  std::vector<CallSpan> overlapped;
  std::vector<CallSpan> begunInside;
  std::vector<CallSpan> others;
  for (const CallSpan& present : presents) {
    if (OverlapsAny(present, kind)) {
      overlapped.push_back(present);
      if (BeganInsideAny(present, kind)) begunInside.push_back(present);
    } else if (!OverlapsAny(present, all)) {
      // A present overlapping only another kind's capture joins no group, so overlapped plus
      // others can fall short of all presents.
      others.push_back(present);
    }
  }
  CaptureWait wait;
  wait.captures = kind.size();
  wait.overlapped = Durations(overlapped, ticksPerSecond);
  wait.begunInside = Durations(begunInside, ticksPerSecond);
  wait.others = Durations(others, ticksPerSecond);
  return wait;
}

}  // namespace play
