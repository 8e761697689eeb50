// The kernel's clock as the fakes give it: Sleep waits for real, so that a
// wait bounded in time meets a real second thread, and GetTickCount64 reads a
// steady clock in milliseconds.
#include <chrono>
#include <thread>

#include "tests/fakes/fake_platform.h"

namespace vexturn::fakes {

void FakePlatform::SetSleepHook(std::function<void(DWORD, int)> hook) {
  const std::lock_guard hold(mutex_);
  sleepHook_ = std::move(hook);
}

void FakePlatform::EnterSleep(DWORD milliseconds) {
  const int call = ++sleepCalls_;
  std::function<void(DWORD, int)> hook;
  {
    const std::lock_guard hold(mutex_);
    hook = sleepHook_;
  }
  // Outside the platform's lock: the hook may wait for a thread that calls the fakes.
  if (hook) hook(milliseconds, call);
}

}  // namespace vexturn::fakes

void WINAPI Sleep(DWORD milliseconds) {
  vexturn::fakes::FakePlatform::Current().EnterSleep(milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG WINAPI GetTickCount64() {
  vexturn::fakes::FakePlatform::Current().CountTickCountRead();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
