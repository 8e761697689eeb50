// The fake platform shared by every unit test: one ordered call log, counted
// references for every fake COM object, failures on demand, and the state of
// the fake window system. A test installs one FakePlatform; the fakes reach it
// through FakePlatform::Current().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vexturn::fakes {

class FakeObject;
class FakeDirect3D;

// One call into the fake platform, in the order made.
struct CallRecord {
  std::string name;         // e.g. "CreateDevice", "Release"
  const void* target;       // the fake object called, or null for free functions
  std::string arguments;    // a readable rendering of the arguments
  int failableIndex = 0;    // its number among the run's failable calls (1-based); 0: cannot fail
};

// Makes calls fail on demand: by name, the n-th time (1-based), from the n-th
// time on, or always; or the k-th failable platform call of any name.
struct FailureRule {
  std::string name;
  HRESULT code;
  int firstCall;  // 1-based
  int lastCall;   // inclusive; INT32_MAX for "from then on"
};

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  static FakePlatform& Current();

  // --- failures -----------------------------------------------------------
  void FailAlways(const std::string& name, HRESULT code);
  void FailNth(const std::string& name, int n, HRESULT code);
  void FailFrom(const std::string& name, int n, HRESULT code);
  // Fails the k-th failable call of the whole run (1-based) with that call's
  // own natural failure; 0 turns it off.
  void FailGlobalCall(int k) { failGlobalCall_ = k; }
  void ClearFailures();
  int FailableCallCount() const {
    const std::lock_guard hold(mutex_);
    return failableCalls_;
  }
  // The name of the call that the global failure hit, if any.
  const std::string& GlobalFailureHit() const { return globalFailureHit_; }
  // The code the global failure answered there (that call's natural failure).
  HRESULT GlobalFailureCode() const { return globalFailureCode_; }

  // Logs a call that can fail and answers the failure to report, if any.
  // `natural` is what the real platform would answer there.
  std::optional<HRESULT> Enter(const std::string& name, const void* target, std::string arguments,
                               HRESULT natural = E_FAIL);
  // Logs a call that cannot fail (AddRef, Release, Unlock of a fake, ...).
  void Note(const std::string& name, const void* target, std::string arguments = {});

  // --- the log ------------------------------------------------------------
  std::vector<CallRecord> Calls() const;
  std::vector<std::string> CallNames() const;
  // Names of the calls made on `target` (or all, for null), optionally only
  // those named in `only`.
  std::vector<std::string> CallNamesOn(const void* target) const;
  int CountCalls(const std::string& name) const;
  void ClearLog();
  std::size_t CallLogSize() const;
  // Off: calls are still counted and can still fail, but are not recorded, so
  // that long stress runs do not grow the log without end. On by default.
  void KeepCallLog(bool keep);

  // --- objects ------------------------------------------------------------
  template <class T, class... Args>
  T* Make(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* const raw = object.get();
    Adopt(std::move(object));
    return raw;
  }
  void Adopt(std::unique_ptr<FakeObject> object);
  // Every object whose count is not zero, or that was released below zero.
  std::vector<std::string> LeakReport() const;
  // Resources handed to a device that did not make them.
  void ReportViolation(std::string what);
  std::vector<std::string> Violations() const;
  // The violations so far, which are then forgotten: for tests of the fakes'
  // own rules, which break them on purpose.
  std::vector<std::string> TakeViolations();
  std::size_t ObjectCount() const;

  // --- the window system ---------------------------------------------------
  HWND AddWindow(RECT client);
  void SetClientRect(HWND window, RECT client);
  void RemoveWindow(HWND window);
  bool IsWindowKnown(HWND window) const;
  std::optional<RECT> ClientRectOf(HWND window) const;

  // --- Direct3D ------------------------------------------------------------
  // What Direct3DCreate9 hands out next (one reference each); null when refused.
  void SetDirect3DCreateFails(bool fails) { direct3dCreateFails_ = fails; }
  bool Direct3DCreateFails() const { return direct3dCreateFails_; }
  // Every Direct3D object made, in order; tests set their knobs before use
  // through OnDirect3DCreated.
  std::vector<FakeDirect3D*> Direct3DObjects() const;
  void RecordDirect3D(FakeDirect3D* direct3d);
  std::function<void(FakeDirect3D&)> onDirect3DCreated;

  // --- the clock ------------------------------------------------------------
  // Sleep really waits and GetTickCount64 reads a steady clock (a bounded wait
  // is tested against a real second thread); both count their calls.
  int SleepCalls() const { return sleepCalls_.load(); }
  int TickCountReads() const { return tickCountReads_.load(); }
  // Runs inside every Sleep, on the sleeping thread, with the milliseconds
  // asked and the call's number (1-based), before it waits: a test frees a lock
  // there, or holds one, at a point of the wait it chooses. Null: none.
  void SetSleepHook(std::function<void(DWORD milliseconds, int call)> hook);
  // Called by Sleep and GetTickCount64.
  void EnterSleep(DWORD milliseconds);
  void CountTickCountRead() { ++tickCountReads_; }

  std::recursive_mutex& mutex() const { return mutex_; }

 private:
  mutable std::recursive_mutex mutex_;
  std::vector<CallRecord> calls_;
  std::vector<FailureRule> rules_;
  std::map<std::string, int> callsByName_;
  int failableCalls_ = 0;
  int failGlobalCall_ = 0;
  std::string globalFailureHit_;
  HRESULT globalFailureCode_ = S_OK;
  bool keepCallLog_ = true;
  std::vector<std::unique_ptr<FakeObject>> objects_;
  std::vector<std::string> violations_;
  std::map<HWND, RECT> windows_;
  std::uintptr_t nextWindow_ = 0x1000;
  std::vector<FakeDirect3D*> direct3dObjects_;
  bool direct3dCreateFails_ = false;
  std::atomic<int> sleepCalls_{0};
  std::atomic<int> tickCountReads_{0};
  std::function<void(DWORD, int)> sleepHook_;
};

// Renders a pointer for the call log.
std::string Describe(const void* pointer);

}  // namespace vexturn::fakes
