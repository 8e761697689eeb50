// The host's thread and the renderer's thread on one allocator: margin requests,
// repaints, turns and reference changes while frames are presented, and the
// renderer calling back into the allocator from inside ChangeD3DDevice.
#include <atomic>
#include <thread>

#include "host/exports.h"
#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;

constexpr RECT kWiderClient{0, 0, 960, 450};

class ConcurrencyTest : public AttachedAllocatorTest {};

TEST_F(ConcurrencyTest, MarginRequestsFromTheHostDuringFramesAreNeitherLostNorLeaked) {
  AttachAndAllocate(90);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  constexpr std::int32_t kLastMargin = 600;
  CAllocator& allocator = Allocator();
  platform.KeepCallLog(false);  // thousands of frames; only counts and references matter

  std::atomic<bool> hostDone{false};
  std::atomic<int> hostFailures{0};
  std::thread host([&] {
    for (std::int32_t margin = 1; margin <= kLastMargin; ++margin) {
      // Now and then the window changes size too, so some requests re-create the device.
      if (margin % 97 == 0) platform.SetClientRect(window, (margin / 97) % 2 == 1 ? kWiderClient : kClient);
      if (session.Resize(margin) != S_OK) ++hostFailures;
      if (session.HostAddRef() < 2) ++hostFailures;
      session.HostRelease();
      if (margin % 16 == 0) std::this_thread::yield();
    }
    hostDone = true;
  });

  int frames = 0;
  int frameFailures = 0;
  std::int32_t seen = 0;
  int marginWentBack = 0;
  while (!hostDone.load() || frames < 200) {
    if (session.PresentFrame(kWide) != S_OK) ++frameFailures;
    // The margin under the lock only ever grows: each frame sees one whole request.
    std::int32_t now = 0;
    {
      const platform::LockHolder hold(Access::lock(allocator));
      now = Access::scene(allocator).BottomMargin();
    }
    if (now < seen) ++marginWentBack;
    seen = now;
    ++frames;
  }
  host.join();
  platform.KeepCallLog(true);

  EXPECT_EQ(hostFailures.load(), 0);
  EXPECT_EQ(frameFailures, 0);
  EXPECT_EQ(marginWentBack, 0);
  // The request that came last is taken up by the next frame at the latest.
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);
  EXPECT_EQ(Access::scene(allocator).BottomMargin(), kLastMargin);
  EXPECT_EQ(Access::bottomMargin(allocator), kLastMargin);
  EXPECT_FALSE(Access::marginPending(allocator));
  EXPECT_EQ(session.HostAddRef(), 4u) << "the host's two, the renderer's and its presenter's: none lost";
  session.HostRelease();
  EXPECT_TRUE(Access::LockIsFree(allocator));
}

TEST_F(ConcurrencyTest, RepaintsAndTurnsFromTheHostDuringFramesNeverWaitOrLeak) {
  AttachAndAllocate(90);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  // The host goes on until frames have run beside it and one of its repaints has
  // drawn, however the threads happen to be scheduled (a cap keeps a fault from
  // looping for ever).
  constexpr int kLeastRounds = 600;
  constexpr int kLeastFrames = 300;
  constexpr int kMostRounds = 1000000;
  constexpr std::int32_t kTurns[] = {0, 90, 180, 270};
  CAllocator& allocator = Allocator();
  platform.KeepCallLog(false);

  std::atomic<bool> hostDone{false};
  std::atomic<int> frames{0};
  std::atomic<int> hostFailures{0};
  std::atomic<int> repaintsDrawn{0};
  std::atomic<int> lastRound{0};
  std::thread host([&] {
    for (int round = 1; round <= kMostRounds; ++round) {
      // Now and then the window changes size with a margin request, so some frames
      // make the device anew while the host repaints.
      if (round % 89 == 0) {
        platform.SetClientRect(window, (round / 89) % 2 == 1 ? kWiderClient : kClient);
        if (session.Resize(round % 97) != S_OK) ++hostFailures;
      }
      const HRESULT repainted = session.Repaint();
      if (repainted == S_OK) ++repaintsDrawn;
      if (repainted != S_OK && repainted != S_FALSE) ++hostFailures;
      if (session.Rotate(kTurns[round % 4]) != S_OK) ++hostFailures;
      lastRound = round;
      if (round >= kLeastRounds && frames.load() >= kLeastFrames && repaintsDrawn.load() > 0) break;
      if (round % 16 == 0) std::this_thread::yield();
    }
    hostDone = true;
  });

  int frameFailures = 0;
  while (!hostDone.load()) {
    if (session.PresentFrame(kWide) != S_OK) ++frameFailures;
    ++frames;
  }
  host.join();
  platform.KeepCallLog(true);

  EXPECT_EQ(hostFailures.load(), 0);
  EXPECT_EQ(frameFailures, 0);
  EXPECT_GT(repaintsDrawn.load(), 0) << "no repaint ever found a frame to draw";
  // The last turn is taken up by the next frame at the latest.
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);
  const std::int32_t lastTurn = kTurns[lastRound.load() % 4];
  EXPECT_EQ(Access::rotation(allocator), lastTurn);
  EXPECT_EQ(Access::scene(allocator).Rotation(), lastTurn);
  EXPECT_EQ(session.Repaint(), S_OK) << "with no frame in progress a repaint draws";
  EXPECT_TRUE(Access::LockIsFree(allocator));
  EXPECT_EQ(session.HostAddRef(), 4u) << "the host's two, the renderer's and its presenter's: none lost";
  session.HostRelease();
}

TEST_F(ConcurrencyTest, LayoutsFromTheHostDuringFramesAndRepaintsAreTakenUpWhole) {
  AttachAndAllocate(90);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  // Layouts whose fields all differ, so that a frame that took up half of one
  // and half of another would show as none of them.
  const VexturnLayout layouts[] = {
      {host::kLayoutSize, 0, 0, 0, 0xFFFFFFFFu},
      {host::kLayoutSize, 1, 1, 1, 0xFF000000u},
      {host::kLayoutSize, 2, 0, 0, 0xFF336699u},
      {host::kLayoutSize, 1, 1, 0, 0x00FF0000u},
  };
  const auto known = [&layouts](const scene::Layout& layout) {
    for (const VexturnLayout& given : layouts) {
      if (layout == scene::Layout{given.fit, given.margin, given.mirror, given.background}) return true;
    }
    return false;
  };
  constexpr int kLeastRounds = 600;
  constexpr int kLeastFrames = 300;
  constexpr int kMostRounds = 1000000;
  constexpr std::int32_t kTurns[] = {0, 90, 180, 270};
  CAllocator& allocator = Allocator();
  platform.KeepCallLog(false);

  std::atomic<bool> hostDone{false};
  std::atomic<int> frames{0};
  std::atomic<int> hostFailures{0};
  std::atomic<int> lastRound{0};
  std::thread host([&] {
    for (int round = 1; round <= kMostRounds; ++round) {
      if (session.SetLayout(layouts[round % 4]) != S_OK) ++hostFailures;
      if (round % 3 == 0 && session.Rotate(kTurns[round % 4]) != S_OK) ++hostFailures;
      const HRESULT repainted = session.Repaint();
      if (repainted != S_OK && repainted != S_FALSE) ++hostFailures;
      lastRound = round;
      if (round >= kLeastRounds && frames.load() >= kLeastFrames) break;
      if (round % 16 == 0) std::this_thread::yield();
    }
    hostDone = true;
  });

  int frameFailures = 0;
  int tornLayouts = 0;
  while (!hostDone.load()) {
    if (session.PresentFrame(kWide) != S_OK) ++frameFailures;
    {
      const platform::LockHolder hold(Access::lock(allocator));
      if (!known(Access::scene(allocator).CurrentLayout())) ++tornLayouts;
    }
    ++frames;
  }
  host.join();
  platform.KeepCallLog(true);

  EXPECT_EQ(hostFailures.load(), 0);
  EXPECT_EQ(frameFailures, 0);
  EXPECT_EQ(tornLayouts, 0);
  // The last layout is taken up by the next frame.
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  const VexturnLayout& last = layouts[lastRound.load() % 4];
  EXPECT_EQ(Access::scene(allocator).CurrentLayout(), (scene::Layout{last.fit, last.margin, last.mirror, last.background}));
  EXPECT_TRUE(Access::LockIsFree(allocator));
  EXPECT_EQ(session.HostAddRef(), 4u) << "the host's two, the renderer's and its presenter's: none lost";
  session.HostRelease();
}

TEST_F(ConcurrencyTest, RendererCallingBackFromChangeD3DDeviceReentersTheLock) {
  AttachAndAllocate();
  ASSERT_EQ(session.StartPresenting(), S_OK);
  // Like a renderer that allocates its surfaces again inside ChangeD3DDevice,
  // on the thread that presents and so with the allocator's lock held.
  HRESULT reallocated = E_FAIL;
  Renderer().onChangeD3DDevice = [this, &reallocated] {
    reallocated = session.Allocate(AllocationInfo(640, 360), 3);
  };
  platform.SetClientRect(window, kWiderClient);
  ASSERT_EQ(session.Resize(0), S_OK);

  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(reallocated, S_OK);
  EXPECT_EQ(Access::surfaces(Allocator()).Size(), 3u);
  EXPECT_TRUE(Access::LockIsFree(Allocator()));

  platform.ClearLog();
  EXPECT_EQ(session.PresentFrames(2, kWide), S_OK);
  EXPECT_EQ(platform.CountCalls("Present"), 2);
  EXPECT_EQ(session.Allocations(), 2) << "the surfaces made inside ChangeD3DDevice are used";
  Renderer().onChangeD3DDevice = nullptr;
}

}  // namespace
}  // namespace vexturn::allocator
