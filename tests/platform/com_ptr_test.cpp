// The owning reference and the reference assignment: every reference is
// released exactly once, whichever way a holder is emptied, replaced or ended.
#include "platform/com_ptr.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "tests/fakes/fake_object.h"
#include "tests/support/platform_test.h"

namespace vexturn::platform {
namespace {

using Counted = fakes::FakeCom<IUnknown>;
using Holder = ComPtr<IUnknown>;

// These tests check that ComPtr and AssignReference neither leak a reference nor release one
// twice. Both are table-driven: for each row the fixture makes two counted objects, puts them into
// holders, performs one operation, and compares the counts and held pointers with the row. The
// tables name objects by enum instead of by pointer, because the objects do not exist yet when a
// table is built. After the checks the remaining references are dropped, so the objects must be
// back at zero when a row ends.
enum class Holds { kNothing, kA, kB };

class ComPtrTest : public testing::PlatformTest {
 protected:
  // Two fresh objects per case, one reference each.
  void MakeObjects() {
    // Overwrites the pointers without releasing anything, so the previous case must already have
    // given up all its references.
    a = platform.Make<Counted>("a");
    b = platform.Make<Counted>("b");
  }
  // Reads `a` and `b` when called, so it must be called after MakeObjects to name the current
  // case's objects.
  IUnknown* PointerFor(Holds holds) const {
    switch (holds) {
      case Holds::kA:
        return a;
      case Holds::kB:
        return b;
      case Holds::kNothing:
        break;
    }
    return nullptr;
  }

  // Plain pointers that own nothing by themselves: each test decides whether the creation
  // reference goes into a holder or is released by hand.
  Counted* a = nullptr;
  Counted* b = nullptr;
};

// Each case starts with `first` holding a and `second` holding b, one reference
// each; the fixture's end sees both released exactly once when the holders end.
struct HolderCase {
  const char* name;
  std::function<void(Holder& first, Holder& second)> act;
  // The counts are taken right after `act`, while both holders are still alive.
  long aAfter;
  long bAfter;
  Holds firstHolds;
  Holds secondHolds;
};

TEST_F(ComPtrTest, EveryWayOfLettingGoReleasesExactlyOnce) {
  const HolderCase cases[] = {
      {"Reset", [](Holder& first, Holder&) { first.Reset(); }, 0, 1, Holds::kNothing, Holds::kB},
      {"Reset twice", [](Holder& first, Holder&) { first.Reset(); first.Reset(); }, 0, 1, Holds::kNothing, Holds::kB},
      {"ReleaseAndGetAddressOf", [](Holder& first, Holder&) { static_cast<void>(first.ReleaseAndGetAddressOf()); },
       0, 1, Holds::kNothing, Holds::kB},
      {"assigning nothing", [](Holder& first, Holder&) { first = nullptr; }, 0, 1, Holds::kNothing, Holds::kB},
      {"copy assignment", [](Holder& first, Holder& second) { first = second; }, 0, 2, Holds::kB, Holds::kB},
      {"copy assignment to itself",
       [](Holder& first, Holder&) {
         // The alias puts the same holder on both sides without spelling out a self-assignment,
         // which compilers can warn about. The count must stay 1: releasing the old pointer before
         // taking the new one would end the object.
         Holder& alias = first;
         first = alias;
       },
       1, 1, Holds::kA, Holds::kB},
      {"move assignment", [](Holder& first, Holder& second) { first = std::move(second); }, 0, 1, Holds::kB,
       Holds::kNothing},
      {"move assignment to itself",
       [](Holder& first, Holder&) {
         // A self-move must leave the holder full. Emptying the source after the transfer would
         // lose the pointer, as both sides are one holder.
         Holder& alias = first;
         first = std::move(alias);
       },
       1, 1, Holds::kA, Holds::kB},
      {"a copy's end", [](Holder& first, Holder&) { const Holder copy(first); }, 1, 1, Holds::kA, Holds::kB},
      {"a move's end", [](Holder& first, Holder&) { const Holder moved(std::move(first)); }, 0, 1, Holds::kNothing,
       Holds::kB},
      {"a retained reference's end", [](Holder& first, Holder&) { const Holder extra = Holder::Retain(first.Get()); },
       1, 1, Holds::kA, Holds::kB},
      {"Detach, then the new owner's release", [](Holder& first, Holder&) { first.Detach()->Release(); }, 0, 1,
       Holds::kNothing, Holds::kB},
      {"Swap", [](Holder& first, Holder& second) { first.Swap(second); }, 1, 1, Holds::kB, Holds::kA},
  };
  for (const HolderCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    MakeObjects();
    {
      // The raw pointers are stored through the address without an AddRef, so each holder takes
      // over the creation reference and the counts start at 1.
      Holder first;
      Holder second;
      *first.ReleaseAndGetAddressOf() = a;
      *second.ReleaseAndGetAddressOf() = b;
      entry.act(first, second);
      // For copy assignment, `first` releases a (1 to 0) and shares b (1 to 2). When the scope
      // closes, both holders release b, which brings it to 0 as well.
      EXPECT_EQ(a->References(), entry.aAfter);
      EXPECT_EQ(b->References(), entry.bAfter);
      EXPECT_EQ(first.Get(), PointerFor(entry.firstHolds));
      EXPECT_EQ(second.Get(), PointerFor(entry.secondHolds));
    }
    EXPECT_EQ(a->References(), 0) << "a was not released exactly once";
    EXPECT_EQ(b->References(), 0) << "b was not released exactly once";
  }
}

enum class Incoming { kNull, kA, kB };

struct AssignmentCase {
  const char* name;
  bool heldStartsWithA;  // else the holder starts empty
  Incoming incoming;
  // Makes QueryInterface fail during the assignment, so the two pointers cannot be recognised as
  // one object by their identity.
  bool identityUnreadable;
  Holds heldAfter;
  long aAfter;  // references to a, the test's own included when the holder did not take it
  long bAfter;  // the test's own included
};

TEST_F(ComPtrTest, AssignReferenceHoldsExactlyOneReferenceToTheObjectNamed) {
  const AssignmentCase cases[] = {
      {"an empty holder takes a reference", false, Incoming::kA, false, Holds::kA, 2, 1},
      {"the same object keeps its reference", true, Incoming::kA, false, Holds::kA, 1, 1},
      {"another object replaces it", true, Incoming::kB, false, Holds::kB, 0, 2},
      {"nothing empties it", true, Incoming::kNull, false, Holds::kNothing, 0, 1},
      {"nothing into an empty holder", false, Incoming::kNull, false, Holds::kNothing, 1, 1},
      // The holder's reference is the only one: replacing it must not end the object first.
      {"its only reference, assigned again when its identity cannot be read", true, Incoming::kA, true, Holds::kA, 1,
       1},
  };
  for (const AssignmentCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    MakeObjects();
    Holder held;
    // The holder takes over the test's only reference to a here, which is why the cleanup releases
    // a by hand only when the holder started empty.
    if (entry.heldStartsWithA) *held.ReleaseAndGetAddressOf() = a;
    IUnknown* const incoming = entry.incoming == Incoming::kA ? a : entry.incoming == Incoming::kB ? b : nullptr;
    if (entry.identityUnreadable) platform.FailAlways("QueryInterface", E_NOINTERFACE);

    AssignReference(held, incoming);
    // The injected failure is lifted as soon as the assignment is done, so it reaches neither the
    // checks nor the next row.
    platform.ClearFailures();
    EXPECT_EQ(held.Get(), PointerFor(entry.heldAfter));
    EXPECT_EQ(a->References(), entry.aAfter);
    EXPECT_EQ(b->References(), entry.bAfter);
    // The count alone could read 1 after a release to zero followed by an AddRef; the destroyed
    // flag also catches that passage through zero.
    if (entry.aAfter > 0) {
      EXPECT_FALSE(a->Destroyed()) << "a went to zero on the way";
    }

    // Drops what the holder has, then the test's own references. When b replaced a, b goes from 2
    // to 1 to 0, and a, already at 0, is not released again.
    held.Reset();
    if (!entry.heldStartsWithA) a->Release();
    b->Release();
  }
}

}  // namespace
}  // namespace vexturn::platform
