// The lock: re-entrant for its holder, closed to every other thread until the
// holder has left as often as it entered, and left by its scoped holder on
// every way out of a scope.
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace vexturn::platform {
namespace {

// Asked from another thread: the holder itself would always get in again.
bool FreeForAnotherThread(CriticalSection& section) {
  bool free = false;
  std::thread probe([&section, &free] {
    free = section.TryEnter();
    if (free) section.Leave();
  });
  probe.join();
  return free;
}

TEST(CriticalSectionTest, HolderEntersAgainAndOthersWaitUntilItLeftAsOftenAsItEntered) {
  CriticalSection section;
  section.Enter();
  ASSERT_TRUE(section.TryEnter()) << "the holder could not enter again";
  ASSERT_TRUE(section.TryEnter());
  EXPECT_FALSE(FreeForAnotherThread(section));
  section.Leave();
  section.Leave();
  EXPECT_FALSE(FreeForAnotherThread(section)) << "free while its holder is still inside once";
  section.Leave();
  EXPECT_TRUE(FreeForAnotherThread(section));
}

struct ScopePath {
  const char* name;
  // Runs a scope that holds `section`; sets `heldInside` from within it.
  std::function<void(CriticalSection& section, bool& heldInside)> run;
};

void ReturnEarly(CriticalSection& section, bool& heldInside, bool early) {
  const LockHolder hold(section);
  heldInside = !FreeForAnotherThread(section);
  if (early) return;
  heldInside = false;
}

TEST(LockHolderTest, LeavesTheLockOnEveryWayOutOfItsScope) {
  const ScopePath paths[] = {
      {"the end of the scope",
       [](CriticalSection& section, bool& heldInside) {
         const LockHolder hold(section);
         heldInside = !FreeForAnotherThread(section);
       }},
      {"an early return", [](CriticalSection& section, bool& heldInside) { ReturnEarly(section, heldInside, true); }},
      {"an exception passing through",
       [](CriticalSection& section, bool& heldInside) {
         try {
           const LockHolder hold(section);
           heldInside = !FreeForAnotherThread(section);
           throw std::runtime_error("leaving by exception");
         } catch (const std::runtime_error&) {
         }
       }},
      {"an inner holder of the same lock",
       [](CriticalSection& section, bool& heldInside) {
         const LockHolder outer(section);
         { const LockHolder inner(section); }
         heldInside = !FreeForAnotherThread(section);
       }},
  };
  for (const ScopePath& path : paths) {
    SCOPED_TRACE(path.name);
    CriticalSection section;
    bool heldInside = false;
    path.run(section, heldInside);
    EXPECT_TRUE(heldInside) << "the holder did not enter the lock";
    EXPECT_TRUE(FreeForAnotherThread(section)) << "the lock was left held";
  }
}

}  // namespace
}  // namespace vexturn::platform
