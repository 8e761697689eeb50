// --request-storm: the host's window thread sending every request while the
// renderer presents, as a host's window procedure does on WM_SIZE: VexturnResize,
// VexturnRotate, VexturnSetLayout and VexturnRepaint in turn, about once a
// millisecond, each repeating what the host has asked for so far (so the picture
// stays the one the options ask for), each call timed with the performance
// counter. At the end one line an export, its calls and its slowest one:
//   request_worst export=VexturnResize calls=N worst_us=U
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
  // The four calls to `allocator`, when a round is due. False if VexturnResize,
  // VexturnRotate or VexturnSetLayout failed (a repaint while frames come may find
  // nothing to draw or fail, as the library says: only counted).
  bool RunRoundIfDue(IVMRSurfaceAllocator9* allocator);
  // The four request_worst lines, on standard output.
  void Print() const;

 private:
  struct Timings {
    long calls = 0;
    LONGLONG worstTicks = 0;
    void Add(LONGLONG ticks);
  };
  enum Export { kResize, kRotate, kSetLayout, kRepaint, kExports };
  // What the repaints answered: drawn (S_OK), nothing to draw (S_FALSE), failed.
  enum RepaintAnswer { kDrawn, kNothing, kFailed, kRepaintAnswers };
  // Calls `call`, timed as export `which`; its answer, and its time in `ticks`.
  template <typename Call>
  HRESULT Timed(Export which, LONGLONG& ticks, Call call);
  long long Microseconds(LONGLONG ticks) const;

  const PresenterLibrary& library_;
  const HostSchedule& schedule_;
  LONGLONG ticksPerSecond_ = 1;
  LONGLONG nextRound_ = 0;  // performance counter
  std::array<Timings, kExports> timings_{};
  std::array<Timings, kRepaintAnswers> repaints_{};  // for the log
};

}  // namespace play
