// The small runtime the system needs: a re-entrant lock and an atomic count.
#pragma once

#include "platform/platform.h"

#if !defined(_WIN32)
#include <atomic>
#include <mutex>
#endif

namespace vexturn::platform {

// A re-entrant lock: a critical section on Windows, a recursive mutex elsewhere.
class CriticalSection {
 public:
  CriticalSection() noexcept;
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() noexcept;
  void Leave() noexcept;
  // Takes the lock only when it is free or already ours.
  bool TryEnter() noexcept;

 private:
#if defined(_WIN32)
  CRITICAL_SECTION section_;
#else
  std::recursive_mutex mutex_;
#endif
};

// Enters the lock when made and leaves it when it goes out of scope.
class LockHolder {
 public:
  explicit LockHolder(CriticalSection& section) noexcept : section_(section) { section_.Enter(); }
  ~LockHolder() { section_.Leave(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  CriticalSection& section_;
};

// Enters the lock only if no other thread holds it, and then leaves it when it
// goes out of scope; for callers that must never wait.
class TryLockHolder {
 public:
  explicit TryLockHolder(CriticalSection& section) noexcept : section_(section), entered_(section.TryEnter()) {}
  ~TryLockHolder() {
    if (entered_) section_.Leave();
  }
  TryLockHolder(const TryLockHolder&) = delete;
  TryLockHolder& operator=(const TryLockHolder&) = delete;

  bool Entered() const noexcept { return entered_; }

 private:
  CriticalSection& section_;
  const bool entered_;
};

// Enters the lock if it is free or becomes free within `milliseconds`, trying
// again after short sleeps (a critical section has no timed wait), and then
// leaves it when it goes out of scope; for callers that may wait, but never long.
class TimedLockHolder {
 public:
  TimedLockHolder(CriticalSection& section, DWORD milliseconds) noexcept
      : section_(section), entered_(EnterWithin(section, milliseconds)) {}
  ~TimedLockHolder() {
    if (entered_) section_.Leave();
  }
  TimedLockHolder(const TimedLockHolder&) = delete;
  TimedLockHolder& operator=(const TimedLockHolder&) = delete;
  bool Entered() const noexcept { return entered_; }

 private:
  static bool EnterWithin(CriticalSection& section, DWORD milliseconds) noexcept {
    if (section.TryEnter()) return true;
    // Until more than `milliseconds` ticks have passed, so that a start read just
    // before the clock ticks does not cut the wait short by one tick.
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start <= milliseconds) {
      Sleep(1);
      if (section.TryEnter()) return true;
    }
    return false;
  }

  CriticalSection& section_;
  const bool entered_;
};

// A COM reference count: every change is one atomic increment or decrement that
// answers the value it produced.
class AtomicCount {
 public:
  explicit AtomicCount(LONG initial) noexcept : value_(initial) {}
  AtomicCount(const AtomicCount&) = delete;
  AtomicCount& operator=(const AtomicCount&) = delete;

  LONG Increment() noexcept;
  LONG Decrement() noexcept;

 private:
#if defined(_WIN32)
  volatile LONG value_;
#else
  std::atomic<LONG> value_;
#endif
};

#if defined(_WIN32)
inline CriticalSection::CriticalSection() noexcept { InitializeCriticalSection(&section_); }
inline CriticalSection::~CriticalSection() { DeleteCriticalSection(&section_); }
inline void CriticalSection::Enter() noexcept { EnterCriticalSection(&section_); }
inline void CriticalSection::Leave() noexcept { LeaveCriticalSection(&section_); }
inline bool CriticalSection::TryEnter() noexcept { return TryEnterCriticalSection(&section_) != FALSE; }
inline LONG AtomicCount::Increment() noexcept { return InterlockedIncrement(&value_); }
inline LONG AtomicCount::Decrement() noexcept { return InterlockedDecrement(&value_); }
#else
inline CriticalSection::CriticalSection() noexcept = default;
inline CriticalSection::~CriticalSection() = default;
inline void CriticalSection::Enter() noexcept { mutex_.lock(); }
inline void CriticalSection::Leave() noexcept { mutex_.unlock(); }
inline bool CriticalSection::TryEnter() noexcept { return mutex_.try_lock(); }
inline LONG AtomicCount::Increment() noexcept { return value_.fetch_add(1, std::memory_order_relaxed) + 1; }
inline LONG AtomicCount::Decrement() noexcept { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
#endif

}  // namespace vexturn::platform
