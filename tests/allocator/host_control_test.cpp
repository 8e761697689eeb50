// The host's controls at run time: a repaint draws the last presented frame
// again (or answers S_FALSE when there is none, or when it would have to wait),
// and a rotation or a colour space is recorded and taken up by the next frame or
// repaint.
#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "tests/allocator/attached_allocator.h"
#include "tests/support/picture_on_screen.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeDevice;
using fakes::FakeSurface;

constexpr RECT kTallerClient{0, 0, 800, 600};
constexpr RECT kWiderClient{0, 0, 960, 450};
constexpr std::int32_t kMargin = 100;

using testing::PixelArea;

// 16:9 turned a quarter in the 800 x 450 back buffer: 253.125 x 450 from column
// 273.4375, squeezed into the (450 - 100) / 450 of it above the margin.
const testing::Box kTurnedAboveTheMargin = PixelArea(273.4375, 0, 253.125, 350);
const testing::Box kUpright = PixelArea(0, 0, 800, 450);

class HostControlTest : public AttachedAllocatorTest {
 protected:
  // Attached with a margin, surfaces fetched, presenting, one frame drawn.
  void StartPlaying(std::int32_t rotation, std::int32_t margin = kMargin) {
    // The frame drawn here comes from the first surface, so afterwards the allocator holds that
    // surface as its last frame.
    Attach(rotation, margin);
    ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), 3), S_OK);
    ASSERT_EQ(session.StartPresenting(), S_OK);
    ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  }
  // Drops the window's client area to a new size and makes the next frame re-create the device.
  void AskForANewDevice() {
    // The size is set first so that the request finds a client 960 wide against a device made for
    // 800. The request also takes the margin back to 0, so a test that uses this no longer has
    // kMargin in force.
    platform.SetClientRect(window, kWiderClient);
    ASSERT_EQ(session.Resize(0), S_OK);
  }

  FakeSurface& Fake(IDirect3DSurface9* surface) { return *dynamic_cast<FakeSurface*>(surface); }
  // Where the last draw put the picture, turned by `rotation`, and that it drew
  // the vertices the scene holds.
  void ExpectDrawn(const testing::Box& picture, std::int32_t rotation) {
    testing::Drawn drawn{};
    ASSERT_TRUE(testing::DrawnOn(Device(), drawn));
    testing::ExpectPicture(drawn, picture, rotation, false);
    ASSERT_FALSE(Device().uploads.empty());
    EXPECT_EQ(std::memcmp(Device().uploads.back().data(), Access::scene(Allocator()).Vertices(),
                          scene::kSceneVertexBytes),
              0)
        << "the frame drew the quad it uploaded";
  }
  int Presents() { return platform.CountCalls("Present"); }
  int Draws() { return platform.CountCalls("DrawPrimitive"); }
};

// --- repaint --------------------------------------------------------------------

TEST_F(HostControlTest, RepaintDrawsTheSameSurfaceAgainForTheWindowsPresentSize) {
  StartPlaying(90);
  CAllocator& allocator = Allocator();
  IDirect3DSurface9* const shown = session.Surfaces()[0].Get();
  ASSERT_EQ(Access::lastFrame(allocator).Get(), shown);
  const long heldBefore = Fake(shown).Container()->References();

  // The host makes its window taller while the graph is paused.
  platform.SetClientRect(window, kTallerClient);
  platform.ClearLog();
  EXPECT_EQ(session.Repaint(), S_OK);

  EXPECT_EQ(Presents(), 1);
  ASSERT_EQ(Draws(), 1);
  EXPECT_EQ(Device().draws.back().texture, Fake(shown).Container()) << "the last frame's own texture";
  EXPECT_EQ(platform.CountCalls("CreateDevice"), 0);
  EXPECT_EQ(session.FramesPresented(), 1) << "the renderer presented nothing more";
  // Back buffer 800x450 stretched over 800x600: at 90 degrees (16, 9) becomes (16, 12).
  EXPECT_FLOAT_EQ(Access::scene(allocator).ShownHeightPerWidth(), 16.0f / 12.0f);
  // The margin as a frame at the new height has it: 337.5 x 450 from column
  // 231.25, squeezed to the (600 - 100) / 600 of it above the margin.
  ExpectDrawn(PixelArea(231.25, 0, 337.5, 375), 90);
  EXPECT_EQ(Fake(shown).Container()->References(), heldBefore) << "a repaint takes no reference it keeps";

  // The allocator holds exactly one reference to the last frame and moves it on.
  const long nextBefore = Fake(session.Surfaces()[1].Get()).Container()->References();
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Access::lastFrame(allocator).Get(), session.Surfaces()[1].Get());
  EXPECT_EQ(Fake(session.Surfaces()[1].Get()).Container()->References(), nextBefore + 1);
  EXPECT_EQ(Fake(shown).Container()->References(), heldBefore - 1);
}

TEST_F(HostControlTest, RepaintOnTheCopyPathCopiesTheLastFrameAgain) {
  Attach(0);
  WithoutOwnConversion();
  Renderer().formatsRefusedAsTextures.insert(D3DFMT_YUY2);
  ASSERT_EQ(session.Allocate(AllocationInfo(720, 576, D3DFMT_YUY2), 3), S_OK);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  Device().stretches.clear();
  platform.ClearLog();

  EXPECT_EQ(session.Repaint(), S_OK);
  ASSERT_EQ(Device().stretches.size(), 1u);
  EXPECT_EQ(Device().stretches[0].source, session.Surfaces()[0].Get());
  EXPECT_EQ(Presents(), 1);
}

TEST_F(HostControlTest, RepaintLeavesAPendingMarginRequestToTheNextFrame) {
  StartPlaying(90, 0);
  platform.SetClientRect(window, kWiderClient);
  ASSERT_EQ(session.Resize(40), S_OK);

  EXPECT_EQ(session.Repaint(), S_OK) << "drawn on the device it has, stretched";
  EXPECT_TRUE(Access::marginPending(Allocator()));
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 0);
  EXPECT_EQ(DevicesMade(), 1u);

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(DevicesMade(), 2u) << "the frame acts on the request";
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 40);
}

TEST_F(HostControlTest, RepaintDrawsTheNewDevicesFrameOnceTheRecreationIsOver) {
  StartPlaying(0);
  AskForANewDevice();
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);  // re-created, then allocated again and drawn
  ASSERT_EQ(DevicesMade(), 2u);
  platform.ClearLog();

  EXPECT_EQ(session.Repaint(), S_OK);
  EXPECT_EQ(Draws(), 1);
  EXPECT_EQ(Device().draws.back().texture, Fake(session.Surfaces()[0].Get()).Container());
  // A surface can be drawn only by the device that made it, so the kept frame must belong to the
  // new device and not to the one that was replaced.
  EXPECT_EQ(Fake(Access::lastFrame(Allocator()).Get()).Owner(), &Device());
}

// The states in which there is nothing to draw.
enum class NothingToDraw {
  NoFrameYet,
  AfterTerminateDevice,
  SurfacesAllocatedAgain,
  DeviceMadeAnewSurfacesNotYetAllocated,
  NewDeviceCouldNotBeMade,
};

// The names become test name suffixes, so they must keep to letters and digits.
std::string NameOf(NothingToDraw state) {
  switch (state) {
    case NothingToDraw::NoFrameYet: return "NoFrameYet";
    case NothingToDraw::AfterTerminateDevice: return "AfterTerminateDevice";
    case NothingToDraw::SurfacesAllocatedAgain: return "SurfacesAllocatedAgain";
    case NothingToDraw::DeviceMadeAnewSurfacesNotYetAllocated: return "DeviceMadeAnewSurfacesNotYetAllocated";
    case NothingToDraw::NewDeviceCouldNotBeMade: return "NewDeviceCouldNotBeMade";
  }
  return "?";
}

class RepaintWithNothingToDrawTest : public HostControlTest, public ::testing::WithParamInterface<NothingToDraw> {
 protected:
  void Arrange(NothingToDraw state) {
    // Leaves before StartPlaying, which would draw the very frame this state must lack.
    if (state == NothingToDraw::NoFrameYet) {
      Attach(90, kMargin);
      ASSERT_EQ(session.Allocate(AllocationInfo(640, 360), 3), S_OK);
      return;
    }
    StartPlaying(90);
    switch (state) {
      case NothingToDraw::AfterTerminateDevice:
        ASSERT_EQ(session.StopPresenting(), S_OK);
        ASSERT_EQ(session.Terminate(), S_OK);
        break;
      case NothingToDraw::SurfacesAllocatedAgain:
        // The new set of surfaces replaces the one the last frame came from, so the allocator has
        // to let that frame go.
        ASSERT_EQ(session.Allocate(AllocationInfo(320, 240), 2), S_OK);
        break;
      case NothingToDraw::DeviceMadeAnewSurfacesNotYetAllocated:
        AskForANewDevice();
        // This frame succeeds without drawing: it makes the new device and leaves the surfaces to
        // be allocated before the frame after it. The old last frame belonged to the old device.
        ASSERT_EQ(session.PresentFrame(kWide), S_OK);
        ASSERT_TRUE(session.ReallocationPending());
        break;
      case NothingToDraw::NewDeviceCouldNotBeMade:
        AskForANewDevice();
        // Every attempt fails, not just the first, so the state holds however often the device is
        // tried for.
        platform.FailAlways("CreateDevice", D3DERR_NOTAVAILABLE);
        ASSERT_EQ(session.PresentFrame(kWide), D3DERR_NOTAVAILABLE);
        break;
      case NothingToDraw::NoFrameYet:
        break;
    }
  }
};

// Nothing is drawn and nothing is made; the fixture's end shows every reference back.
TEST_P(RepaintWithNothingToDrawTest, AnswersFalseAndDrawsNothing) {
  Arrange(GetParam());
  // Taken after the arrangement, since some states have already made a second device; only a
  // device made by the repaint itself would change the count.
  const std::size_t devices = DevicesMade();
  platform.ClearLog();

  EXPECT_EQ(session.Repaint(), S_FALSE);
  EXPECT_EQ(Presents(), 0);
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(DevicesMade(), devices);
  EXPECT_FALSE(Access::lastFrame(Allocator()));
  EXPECT_TRUE(Access::LockIsFree(Allocator()));
}

INSTANTIATE_TEST_SUITE_P(States, RepaintWithNothingToDrawTest,
                         ::testing::Values(NothingToDraw::NoFrameYet, NothingToDraw::AfterTerminateDevice,
                                           NothingToDraw::SurfacesAllocatedAgain,
                                           NothingToDraw::DeviceMadeAnewSurfacesNotYetAllocated,
                                           NothingToDraw::NewDeviceCouldNotBeMade),
                         [](const ::testing::TestParamInfo<NothingToDraw>& param) { return NameOf(param.param); });

TEST_F(HostControlTest, RepaintDuringARecreationNeitherWaitsNorDraws) {
  StartPlaying(0);
  HRESULT sameThread = E_FAIL;
  // A status the wait on the async call never gives, so the check for ready below also fails if
  // the callback is not run at all.
  std::future_status otherThreadWaited = std::future_status::deferred;
  HRESULT otherThread = E_FAIL;
  // Inside ChangeD3DDevice the presenting thread holds the lock with the new device made.
  Renderer().onChangeD3DDevice = [&] {
    // A window message dispatched on the presenting thread itself.
    sameThread = session.Repaint();
    // The host's window thread.
    std::future<HRESULT> host = std::async(std::launch::async, [&] { return session.Repaint(); });
    // The wait happens while this thread still holds the allocator's lock, so a ready result means
    // the repaint gave up instead of queueing for it.
    otherThreadWaited = host.wait_for(std::chrono::seconds(10));
    if (otherThreadWaited == std::future_status::ready) otherThread = host.get();
  };
  AskForANewDevice();
  platform.ClearLog();

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  // The callback refers to locals of this test, so it is removed before they go out of scope.
  Renderer().onChangeD3DDevice = nullptr;
  EXPECT_EQ(sameThread, S_FALSE);
  ASSERT_EQ(otherThreadWaited, std::future_status::ready) << "the repaint waited for the frame";
  EXPECT_EQ(otherThread, S_FALSE);
  // Zero covers the frame too: the one that re-creates the device draws nothing itself.
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(Presents(), 0);
}

TEST_F(HostControlTest, RepaintAnswersTheDrawingsFailureAndLeavesALostDeviceToTheNextFrame) {
  StartPlaying(0);
  platform.FailNth("Present", 1, D3DERR_DEVICELOST);
  // Any query of the device's state would now answer that it can be reset, so a repaint that began
  // recovery would show in the counts of TestCooperativeLevel calls or devices.
  Device().cooperativeLevels = {D3DERR_DEVICENOTRESET};
  platform.ClearLog();

  EXPECT_EQ(session.Repaint(), D3DERR_DEVICELOST);
  EXPECT_EQ(platform.CountCalls("TestCooperativeLevel"), 0);
  EXPECT_EQ(DevicesMade(), 1u);
  EXPECT_TRUE(Access::lastFrame(Allocator())) << "the frame is kept for the next try";
}

// --- rotation -------------------------------------------------------------------

TEST_F(HostControlTest, RotateAcceptsTheFourQuarterTurnsAndRefusesEveryOtherAngle) {
  struct Case {
    std::int32_t rotation;
    HRESULT expected;
  };
  const Case cases[] = {
      {0, S_OK},           {90, S_OK},          {180, S_OK},         {270, S_OK},         {45, E_INVALIDARG},
      {-90, E_INVALIDARG}, {360, E_INVALIDARG}, {1, E_INVALIDARG},   {INT_MIN, E_INVALIDARG},
      {INT_MAX, E_INVALIDARG},
  };
  StartPlaying(90);
  CAllocator& allocator = Allocator();
  ASSERT_EQ(session.Rotate(180), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    platform.ClearLog();
    EXPECT_EQ(session.Rotate(c.rotation), c.expected);
    const bool accepted = c.expected == S_OK;
    // Only recorded: the drawing and the device are the next frame's.
    EXPECT_TRUE(platform.Calls().empty()) << "called " << platform.Calls().front().name;
    EXPECT_TRUE(Access::rotationPending(allocator));
    EXPECT_EQ(Access::requested(allocator).rotation, accepted ? c.rotation : 180) << "a refused angle changes nothing";
    EXPECT_EQ(Access::rotation(allocator), 90);
    ASSERT_EQ(session.Rotate(180), S_OK);
  }
}

TEST_F(HostControlTest, EachRotationTakesItsOwnMarginFromTheFullSquareAtTheNextFrame) {
  struct Step {
    std::int32_t rotation;
    testing::Box picture;
    float videoAspect;  // (16, 9) formed as cx / cy at quarter turns, cy / cx otherwise
  };
  const Step steps[] = {
      {0, kUpright, 9.0f / 16.0f},
      {270, kTurnedAboveTheMargin, 16.0f / 9.0f},
      // From 270 straight to 90: the same rectangle, turned the other way.
      {90, kTurnedAboveTheMargin, 16.0f / 9.0f},
      {180, kUpright, 9.0f / 16.0f},
      {270, kTurnedAboveTheMargin, 16.0f / 9.0f},
  };
  StartPlaying(90);
  ExpectDrawn(kTurnedAboveTheMargin, 90);
  CAllocator& allocator = Allocator();

  for (const Step& step : steps) {
    SCOPED_TRACE(step.rotation);
    const std::int32_t before = Access::scene(allocator).Rotation();
    ASSERT_EQ(session.Rotate(step.rotation), S_OK);
    EXPECT_EQ(Access::scene(allocator).Rotation(), before) << "not before the next frame";

    ASSERT_EQ(session.PresentFrame(kWide), S_OK);
    EXPECT_EQ(Access::rotation(allocator), step.rotation);
    EXPECT_FALSE(Access::rotationPending(allocator));
    EXPECT_EQ(Access::scene(allocator).Rotation(), step.rotation);
    ExpectDrawn(step.picture, step.rotation);
    EXPECT_FLOAT_EQ(Access::scene(allocator).ShownHeightPerWidth(), step.videoAspect);
  }
  EXPECT_EQ(DevicesMade(), 1u) << "a turn needs no new device";
  EXPECT_EQ(Renderer().changeDeviceCalls, 0);
}

TEST_F(HostControlTest, RotationIsTakenUpByARepaintWhilePaused) {
  StartPlaying(0);
  ASSERT_EQ(session.Rotate(270), S_OK);
  EXPECT_EQ(session.Repaint(), S_OK);
  EXPECT_EQ(Access::scene(Allocator()).Rotation(), 270);
  ExpectDrawn(kTurnedAboveTheMargin, 270);
}

TEST_F(HostControlTest, RotationAskedForDuringARecreationReachesTheNewDevicesScene) {
  StartPlaying(0);
  AskForANewDevice();
  ASSERT_EQ(session.Rotate(90), S_OK);
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);  // re-created, then allocated again and drawn
  ASSERT_EQ(DevicesMade(), 2u);
  EXPECT_EQ(Access::scene(Allocator()).Rotation(), 90);
  // The new device's 960 x 450 back buffer, no margin left (the new device came
  // with margin 0): 253.125 x 450 from column 353.4375, turned.
  ExpectDrawn(PixelArea(353.4375, 0, 253.125, 450), 90);
}

// A turn needs nothing of the device: one asked for is taken up by the next
// frame even when that frame's drawing fails, and the frame after draws it.
TEST_F(HostControlTest, TurnIsTakenUpByAFrameWhoseDrawingFails) {
  StartPlaying(0);
  ASSERT_EQ(session.Rotate(90), S_OK);
  platform.FailNth("BeginScene", 1, D3DERR_INVALIDCALL);
  platform.ClearLog();

  EXPECT_EQ(session.PresentFrame(kWide), D3DERR_INVALIDCALL);
  EXPECT_EQ(Presents(), 0);
  EXPECT_FALSE(Access::rotationPending(Allocator()));
  EXPECT_EQ(Access::scene(Allocator()).Rotation(), 90);

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  ExpectDrawn(kTurnedAboveTheMargin, 90);
  EXPECT_TRUE(Device().transforms.empty());
}

// --- colour space -----------------------------------------------------------------

// Matrix and range as the drawing reads them: AUTO from the start, then the host's
// from the first frame or repaint after its call, never earlier; a refused pair
// (either value outside its constants) leaves both as they are.
TEST_F(HostControlTest, ColourSpaceIsTakenUpByTheNextFrameOrRepaintAndARefusedOneChangesNothing) {
  struct Step {
    const char* name;
    std::uint32_t matrix;
    std::uint32_t range;
    HRESULT expected;
    bool byRepaint;  // taken up by a repaint instead of a frame
    std::uint32_t drawnMatrix;
    std::uint32_t drawnRange;
  };
  const Step steps[] = {
      {"BT.709 full", scene::kMatrixBt709, scene::kRangeFull, S_OK, false, scene::kMatrixBt709, scene::kRangeFull},
      {"BT.601 limited, by a repaint", scene::kMatrixBt601, scene::kRangeLimited, S_OK, true, scene::kMatrixBt601,
       scene::kRangeLimited},
      {"matrix 3", 3, scene::kRangeFull, E_INVALIDARG, false, scene::kMatrixBt601, scene::kRangeLimited},
      {"range 3", scene::kMatrixBt709, 3, E_INVALIDARG, true, scene::kMatrixBt601, scene::kRangeLimited},
      {"both all ones", 0xFFFFFFFFu, 0xFFFFFFFFu, E_INVALIDARG, false, scene::kMatrixBt601, scene::kRangeLimited},
      {"back to AUTO", scene::kMatrixAuto, scene::kRangeAuto, S_OK, false, scene::kMatrixAuto, scene::kRangeAuto},
      {"matrix only", scene::kMatrixBt709, scene::kRangeAuto, S_OK, true, scene::kMatrixBt709, scene::kRangeAuto},
  };
  StartPlaying(90);
  CAllocator& allocator = Allocator();
  EXPECT_EQ(Access::colourMatrix(allocator), scene::kMatrixAuto);
  EXPECT_EQ(Access::colourRange(allocator), scene::kRangeAuto);
  std::uint32_t shownMatrix = scene::kMatrixAuto;
  std::uint32_t shownRange = scene::kRangeAuto;

  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    platform.ClearLog();
    EXPECT_EQ(session.SetColorSpace(step.matrix, step.range), step.expected);
    EXPECT_TRUE(platform.Calls().empty()) << "called " << platform.Calls().front().name;
    EXPECT_EQ(Access::colourSpacePending(allocator), step.expected == S_OK) << "a refused pair records nothing";
    EXPECT_EQ(Access::colourMatrix(allocator), shownMatrix) << "not before the next frame or repaint";
    EXPECT_EQ(Access::colourRange(allocator), shownRange);

    ASSERT_EQ(step.byRepaint ? session.Repaint() : session.PresentFrame(kWide), S_OK);
    EXPECT_FALSE(Access::colourSpacePending(allocator));
    EXPECT_EQ(Access::colourMatrix(allocator), step.drawnMatrix);
    EXPECT_EQ(Access::colourRange(allocator), step.drawnRange);
    shownMatrix = step.drawnMatrix;
    shownRange = step.drawnRange;
  }
  EXPECT_EQ(DevicesMade(), 1u) << "a colour space needs no new device";
  EXPECT_EQ(Access::scene(allocator).Rotation(), 90) << "nor changes the picture's turn";
}

// A colour space sent while the device is made anew reaches the frames drawn on
// the new device; one sent before the first frame is the first frame's.
TEST_F(HostControlTest, ColourSpaceIsKeptAcrossANewDeviceAndBeforeTheFirstFrame) {
  Attach(0, kMargin);
  ASSERT_EQ(session.SetColorSpace(scene::kMatrixBt601, scene::kRangeFull), S_OK);
  ASSERT_EQ(session.Allocate(AllocationInfo(1280, 720, D3DFMT_YUY2), 3), S_OK);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Access::colourMatrix(Allocator()), scene::kMatrixBt601);
  EXPECT_EQ(Access::colourRange(Allocator()), scene::kRangeFull);

  AskForANewDevice();
  ASSERT_EQ(session.SetColorSpace(scene::kMatrixBt709, scene::kRangeLimited), S_OK);
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);  // re-created, then allocated again and drawn
  ASSERT_EQ(DevicesMade(), 2u);
  EXPECT_EQ(Access::colourMatrix(Allocator()), scene::kMatrixBt709);
  EXPECT_EQ(Access::colourRange(Allocator()), scene::kRangeLimited);
}

}  // namespace
}  // namespace vexturn::allocator
