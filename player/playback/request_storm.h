// --request-storm: the host's window thread sending every request while the
// renderer presents, as a host's window procedure does on WM_SIZE: VexturnResize,
// VexturnRotate, VexturnSetLayout and VexturnSetColorSpace in turn, about once a
// millisecond, each repeating what the host has asked for so far (so the picture
// stays the one the options ask for), each call timed with the performance
// counter. No repaint: a repaint that finds the lock free draws a whole frame on
// the window's thread, which is work, not a wait. At the end one line an export,
// its calls and its slowest one, and how many took longer than 2 ms:
//   request_worst export=VexturnResize calls=N worst_us=U slow=S
#pragma once

#include "common/windows_headers.h"

#include <array>

#include "playback/host_schedule.h"
#include "stand_ins/presenter_library.h"

namespace play {

class RequestStorm {
 public:
  RequestStorm(const PresenterLibrary& library, const HostSchedule& schedule);

  // How long the window's thread may wait before the next round: 0 once it is due.
  DWORD MillisecondsToRound() const;
  // The four calls to `allocator`, when a round is due. False if one failed.
  bool RunRoundIfDue(IVMRSurfaceAllocator9* allocator);
  // The four request_worst lines, on standard output.
  void Print() const;

 private:
  // Calls above this many microseconds are counted as well as the slowest one: a
  // busy machine's scheduler can keep the window's thread from a core for
  // milliseconds now and then, while a call that waits for the frame is that slow
  // again and again (the checker's bound is the same 2 ms).
  static constexpr long long kSlowAboveUs = 2000;
  struct Timings {
    long calls = 0;
    long slow = 0;  // calls above kSlowAboveUs
    LONGLONG worstTicks = 0;
    void Add(LONGLONG ticks, bool isSlow);
  };
  enum Export { kResize, kRotate, kSetLayout, kSetColorSpace, kExports };
  // Calls `call`, timed as export `which`; its answer, and its time in `ticks`.
  template <typename Call>
  HRESULT Timed(Export which, LONGLONG& ticks, Call call);
  long long Microseconds(LONGLONG ticks) const;

  const PresenterLibrary& library_;
  const HostSchedule& schedule_;
  LONGLONG ticksPerSecond_ = 1;
  LONGLONG nextRound_ = 0;  // performance counter
  std::array<Timings, kExports> timings_{};
};

}  // namespace play
