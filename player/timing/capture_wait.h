// How long the renderer's frames took beside the host's captures: a capture holds
// the presenter's frame lock for the whole call, so a PresentImage that overlaps
// one waits for it. The frames whose call overlapped a capture of one kind are set
// against those that overlapped no capture at all.
#pragma once

#include <cstddef>
#include <vector>

#include "timing/call_spans.h"

namespace play {

struct DurationFigures {
  std::size_t count = 0;
  double medianUs = 0;  // 0 when there are none
  double worstUs = 0;
};

struct CaptureWait {
  std::size_t captures = 0;  // captures of the kind
  DurationFigures overlapped;  // frames whose call overlapped one of them
  // Of those, the frames whose call began while the capture ran: they waited for
  // it. The others were under way when it began, and the capture waited for them.
  DurationFigures begunInside;
  DurationFigures others;      // frames that overlapped no capture of any kind
};

// Whether two spans share a moment (spans that only touch do not).
bool Overlap(const CallSpan& a, const CallSpan& b);
// Whether `inner` began while `outer` ran.
bool BeganInside(const CallSpan& inner, const CallSpan& outer);
// The median and the largest of the spans' lengths, in microseconds.
DurationFigures Durations(const std::vector<CallSpan>& spans, LONGLONG ticksPerSecond);
// `kind`: the captures of one kind; `all`: every capture (of any kind).
CaptureWait FramesBesideCaptures(const std::vector<CallSpan>& presents, const std::vector<CallSpan>& kind,
                                 const std::vector<CallSpan>& all, LONGLONG ticksPerSecond);

}  // namespace play
