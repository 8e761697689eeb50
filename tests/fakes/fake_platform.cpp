/*
 * Holds the state the fakes share, guarded by one mutex: call log, failure rules, owned objects,
 * violations and windows. A fake finds the installed platform through Current(), then calls Enter,
 * which numbers the call and answers a failure or nothing, or Note when the call cannot fail. The
 * numbering is separate from the log, so clearing or switching off the log does not change which
 * call fails. A platform must exist before a fake makes its first call.
 */
#include "tests/fakes/fake_platform.h"

#include <climits>
#include <cstdio>

#include "tests/fakes/fake_object.h"

namespace vexturn::fakes {
namespace {

// Shared by all threads and not guarded by the mutex, so install the platform before starting
// threads that use it.
FakePlatform* current = nullptr;

}  // namespace

std::string Describe(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

FakePlatform::FakePlatform() { current = this; }

FakePlatform::~FakePlatform() {
  // A platform that a newer one has replaced must not uninstall its successor. The owned fakes are
  // destroyed after this body, so their destructors must not call Current().
  if (current == this) current = nullptr;
}

FakePlatform& FakePlatform::Current() {
  if (current == nullptr) {
    std::fprintf(stderr, "fake platform used with none installed\n");
    std::abort();
  }
  return *current;
}

void FakePlatform::FailAlways(const std::string& name, HRESULT code) { FailFrom(name, 1, code); }

void FakePlatform::FailNth(const std::string& name, int n, HRESULT code) {
  const std::lock_guard hold(mutex_);
  // Turns a position counted from now into one counted from the start of the run: after three
  // calls of a name, n = 2 gives the range 5 to 5. Calls already made therefore never use up the
  // rule.
  rules_.push_back({name, code, callsByName_[name] + n, callsByName_[name] + n});
}

void FakePlatform::FailFrom(const std::string& name, int n, HRESULT code) {
  const std::lock_guard hold(mutex_);
  rules_.push_back({name, code, callsByName_[name] + n, INT_MAX});
}

void FakePlatform::ClearFailures() {
  const std::lock_guard hold(mutex_);
  rules_.clear();
  // The call counters and the recorded global hit stay, so later rules still count from the calls
  // made so far.
  failGlobalCall_ = 0;
}

std::optional<HRESULT> FakePlatform::Enter(const std::string& name, const void* target, std::string arguments,
                                           HRESULT natural) {
  const std::lock_guard hold(mutex_);
  // Counted even when the call is about to fail, so a failed attempt uses up its number and a
  // retry gets the next one.
  const int nth = ++callsByName_[name];
  ++failableCalls_;
  if (keepCallLog_) calls_.push_back({name, target, std::move(arguments), failableCalls_});
  // Checked before the named rules, so the global failure wins when both would hit the same call.
  // The counter only grows, so a number already passed can no longer match.
  if (failGlobalCall_ != 0 && failableCalls_ == failGlobalCall_) {
    globalFailureHit_ = name;
    globalFailureCode_ = natural;
    if (keepCallLog_) calls_.back().arguments += " -> injected";
    return natural;
  }
  // Rules are tried in the order added and the first match decides the code; overlapping later
  // ones are ignored for that call.
  for (const FailureRule& rule : rules_) {
    if (rule.name == name && nth >= rule.firstCall && nth <= rule.lastCall) {
      if (keepCallLog_) calls_.back().arguments += " -> failed";
      return rule.code;
    }
  }
  return std::nullopt;
}

void FakePlatform::Note(const std::string& name, const void* target, std::string arguments) {
  const std::lock_guard hold(mutex_);
  // Leaves failableIndex at 0 and both counters untouched, so failure rules cannot be set off by
  // these calls.
  if (keepCallLog_) calls_.push_back({name, target, std::move(arguments)});
}

std::vector<CallRecord> FakePlatform::Calls() const {
  const std::lock_guard hold(mutex_);
  return calls_;
}

std::vector<std::string> FakePlatform::CallNames() const { return CallNamesOn(nullptr); }

std::vector<std::string> FakePlatform::CallNamesOn(const void* target) const {
  const std::lock_guard hold(mutex_);
  std::vector<std::string> names;
  for (const CallRecord& call : calls_) {
    if (target == nullptr || call.target == target) names.push_back(call.name);
  }
  return names;
}

int FakePlatform::CountCalls(const std::string& name) const {
  const std::lock_guard hold(mutex_);
  int count = 0;
  // Counts log entries, not callsByName_, so calls cleared away or made while the log was off are
  // missing here.
  for (const CallRecord& call : calls_) count += call.name == name ? 1 : 0;
  return count;
}

void FakePlatform::ClearLog() {
  const std::lock_guard hold(mutex_);
  calls_.clear();
}

std::size_t FakePlatform::CallLogSize() const {
  const std::lock_guard hold(mutex_);
  return calls_.size();
}

void FakePlatform::KeepCallLog(bool keep) {
  const std::lock_guard hold(mutex_);
  keepCallLog_ = keep;
}

void FakePlatform::Adopt(std::unique_ptr<FakeObject> object) {
  const std::lock_guard hold(mutex_);
  objects_.push_back(std::move(object));
}

std::vector<std::string> FakePlatform::LeakReport() const {
  const std::lock_guard hold(mutex_);
  std::vector<std::string> report;
  for (const auto& object : objects_) {
    // An object that shares another's count would otherwise be reported on the strength of
    // references it does not hold itself.
    if (!object->CountsOwnReferences()) continue;
    // The second test catches a count that fell to -1 and was raised to 0 again, which the count
    // alone would hide.
    if (object->References() != 0 || object->ReleasedBelowZero()) {
      report.push_back(object->Kind() + "@" + Describe(object.get()) + " references=" +
                       std::to_string(object->References()) +
                       (object->ReleasedBelowZero() ? " (released below zero)" : ""));
    }
  }
  return report;
}

void FakePlatform::ReportViolation(std::string what) {
  const std::lock_guard hold(mutex_);
  violations_.push_back(std::move(what));
}

std::vector<std::string> FakePlatform::Violations() const {
  const std::lock_guard hold(mutex_);
  return violations_;
}

std::vector<std::string> FakePlatform::TakeViolations() {
  const std::lock_guard hold(mutex_);
  std::vector<std::string> taken;
  // Reading and emptying under one lock means a violation reported by another thread lands either
  // in this result or in the next, and is not lost.
  taken.swap(violations_);
  return taken;
}

std::size_t FakePlatform::ObjectCount() const {
  const std::lock_guard hold(mutex_);
  return objects_.size();
}

HWND FakePlatform::AddWindow(RECT client) {
  const std::lock_guard hold(mutex_);
  HWND const window = reinterpret_cast<HWND>(nextWindow_);
  // Handles go 0x1000, 0x1010 and so on, and are not reused after RemoveWindow, so a stale handle
  // cannot come to mean a newer window.
  nextWindow_ += 0x10;
  windows_[window] = client;
  return window;
}

void FakePlatform::SetClientRect(HWND window, RECT client) {
  const std::lock_guard hold(mutex_);
  // Also registers a handle not known yet, so calling this on a removed window brings it back.
  windows_[window] = client;
}

void FakePlatform::RemoveWindow(HWND window) {
  const std::lock_guard hold(mutex_);
  windows_.erase(window);
}

bool FakePlatform::IsWindowKnown(HWND window) const {
  const std::lock_guard hold(mutex_);
  return windows_.count(window) != 0;
}

std::optional<RECT> FakePlatform::ClientRectOf(HWND window) const {
  const std::lock_guard hold(mutex_);
  const auto found = windows_.find(window);
  // No value means the window is gone, which differs from an empty rectangle; CreateDevice relies
  // on this to refuse the device.
  if (found == windows_.end()) return std::nullopt;
  return found->second;
}

}  // namespace vexturn::fakes

namespace vexturn::fakes {

std::vector<FakeDirect3D*> FakePlatform::Direct3DObjects() const {
  const std::lock_guard hold(mutex_);
  return direct3dObjects_;
}

void FakePlatform::RecordDirect3D(FakeDirect3D* direct3d) {
  const std::lock_guard hold(mutex_);
  // Stores a plain pointer without taking a reference, so the object must be kept alive elsewhere,
  // as Adopt does.
  direct3dObjects_.push_back(direct3d);
}

}  // namespace vexturn::fakes
