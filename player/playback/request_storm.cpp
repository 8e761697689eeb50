// The request storm's rounds: the four request exports called from the window's thread,
// each timed, and the slowest call of each printed.
#include "playback/request_storm.h"

#include <cstdio>

#include "common/log.h"

namespace play {
namespace {

LONGLONG Now() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

// Print() indexes this by Export, so the order here must match the enum, with one name for each
// value before kExports.
constexpr const char* kExportNames[] = {"VexturnResize", "VexturnRotate", "VexturnSetLayout", "VexturnSetColorSpace"};

}  // namespace

RequestStorm::RequestStorm(const PresenterLibrary& library, const HostSchedule& schedule)
    : library_(library), schedule_(schedule) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  // Microseconds() divides by this, so it must never be zero.
  ticksPerSecond_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

void RequestStorm::Timings::Add(LONGLONG ticks, bool isSlow) {
  ++calls;
  if (isSlow) ++slow;
  if (ticks > worstTicks) worstTicks = ticks;
}

// Whole microseconds, rounded up: a call is never reported faster than it was.
long long RequestStorm::Microseconds(LONGLONG ticks) const {
  // At 10,000,000 ticks a second, 20,000 ticks give 2000 us, which is not slow; 20,001 round up to
  // 2001, which is.
  return static_cast<long long>((ticks * 1000000 + ticksPerSecond_ - 1) / ticksPerSecond_);
}

// Rounds are due a millisecond apart at most, so a wait of 1 covers whatever fraction is left.
DWORD RequestStorm::MillisecondsToRound() const { return Now() >= nextRound_ ? 0 : 1; }

template <typename Call>
HRESULT RequestStorm::Timed(Export which, LONGLONG& ticks, Call call) {
  const LONGLONG start = Now();
  const HRESULT hr = call();
  ticks = Now() - start;
  // A failed call is timed and counted like one that succeeded.
  timings_[which].Add(ticks, Microseconds(ticks) > kSlowAboveUs);
  return hr;
}

bool RequestStorm::RunRoundIfDue(IVMRSurfaceAllocator9* allocator) {
  const LONGLONG start = Now();
  // Not being due counts as success: PlayWithVmr9 turns false into a failed run. nextRound_ starts
  // at 0, so the first call runs a round at once.
  if (start < nextRound_) return true;
  // Counted from this round's start, before the calls: their time is part of the interval, and
  // rounds missed during a long wait are not made up.
  nextRound_ = start + ticksPerSecond_ / 1000;
  const int margin = schedule_.Margin();
  const int rotation = schedule_.Rotation();
  const VexturnLayout layout = schedule_.Layout();
  const ColourSpaceArg space = schedule_.ColourSpace();
  LONGLONG ticks = 0;
  // All four calls are made even if an early one fails, so the exports' call counts stay equal and
  // the log can show every answer.
  const HRESULT resized = Timed(kResize, ticks, [&] { return library_.Resize(allocator, margin); });
  const HRESULT rotated = Timed(kRotate, ticks, [&] { return library_.Rotate(allocator, rotation); });
  const HRESULT laidOut = Timed(kSetLayout, ticks, [&] { return library_.SetLayout(allocator, layout); });
  const HRESULT converted =
      Timed(kSetColorSpace, ticks, [&] { return library_.SetColorSpace(allocator, space.matrix, space.range); });
  if (FAILED(resized) || FAILED(rotated) || FAILED(laidOut) || FAILED(converted)) {
    Log("request storm: VexturnResize(%d) -> %s, VexturnRotate(%d) -> %s, VexturnSetLayout -> %s, "
        "VexturnSetColorSpace(%u, %u) -> %s",
        margin, HexResult(resized).c_str(), rotation, HexResult(rotated).c_str(), HexResult(laidOut).c_str(),
        static_cast<unsigned>(space.matrix), static_cast<unsigned>(space.range), HexResult(converted).c_str());
    return false;
  }
  return true;
}

void RequestStorm::Print() const {
  for (int which = 0; which < kExports; ++which) {
    const Timings& timings = timings_[which];
    std::printf("request_worst export=%s calls=%ld worst_us=%lld slow=%ld\n", kExportNames[which], timings.calls,
                Microseconds(timings.worstTicks), timings.slow);
  }
  std::fflush(stdout);
}

}  // namespace play
