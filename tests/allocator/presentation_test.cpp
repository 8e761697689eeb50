// Presentation: margin requests that draw at once or re-create the device, the
// monitor test, lost-device recovery, and what every re-creation releases.
#include <set>
#include <string>

#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::DefaultMonitor;
using fakes::FakeDevice;
using fakes::FakeObject;
using fakes::FakeSurface;
using fakes::FakeTexture;

// The client area is 960 by 450. Setting it on the window is half of a re-creation: the tests here
// pair it with a margin request, since it is a frame taking up such a request that compares the
// rectangles.
constexpr RECT kWiderClient{0, 0, 960, 450};
// The handle is compared and passed on, not used to reach a display, so its value matters just in
// being neither null nor DefaultMonitor(). It is const and not constexpr because reinterpret_cast
// is not allowed in a constant expression.
const HMONITOR kOtherMonitor = reinterpret_cast<HMONITOR>(std::uintptr_t{0x7000});

// RECT has no equality operator, so the four edges are compared one by one. Two rectangles of the
// same size at different origins are therefore unequal.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The fixture adds no state. Its helpers read the allocator through Access and the platform's call
// log, so each answer holds for the moment of the call. Device() has to be asked again after a
// re-creation, since it then gives another object.
class PresentationTest : public AttachedAllocatorTest {
 protected:
  // Attached, surfaces of a four-character-code format fetched (so a copy
  // texture exists too), presenting, one frame drawn.
  void StartOnCopyPath(std::int32_t rotation = 0) {
    Attach(rotation);
    WithoutOwnConversion();
    // This refusal and the missing conversion must be in place before Allocate, because the
    // allocation settles which path the frames take. The check on the copy texture proves that the
    // setup had its effect.
    Renderer().formatsRefusedAsTextures.insert(D3DFMT_YUY2);
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void. A failure here ends the helper, not the calling test.
    ASSERT_EQ(session.Allocate(AllocationInfo(720, 576, D3DFMT_YUY2), 3), S_OK);
    ASSERT_TRUE(Access::copyTexture(Allocator()));
    ASSERT_EQ(session.StartPresenting(), S_OK);
    ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  }
  // Calls the presenter without going through session.PresentFrame, so a test can choose the
  // record itself, null included.
  HRESULT PresentDirectly(VMR9PresentationInfo* info) { return Presenter().PresentImage(0, info); }

  // True when there is at least one entry and none is null. An empty list answers false, so a list
  // that lost its entries altogether cannot pass for one that kept its surfaces.
  bool EntriesHeld() {
    SurfaceList& list = Access::surfaces(Allocator());
    for (std::size_t index = 0; index < list.Size(); ++index) {
      if (!list[index]) return false;
    }
    return list.Size() != 0;
  }
  // Not the opposite of EntriesHeld: a list with some entries filled and some null answers false
  // to both, and a list of length zero counts as empty. Tests that also care about the length
  // check it separately.
  bool EntriesEmpty() {
    SurfaceList& list = Access::surfaces(Allocator());
    for (std::size_t index = 0; index < list.Size(); ++index) {
      if (list[index]) return false;
    }
    return true;
  }
  // Draws and presents since the log was last cleared.
  int Draws() { return platform.CountCalls("DrawPrimitive"); }
  // Draws and Presents are compared separately because a frame can draw and then fail before or at
  // Present. A frame given up for a re-creation counts in neither when it was dropped before
  // drawing.
  int Presents() { return platform.CountCalls("Present"); }
};

// --- margin requests ------------------------------------------------------------

struct MarginCase {
  const char* name;
  RECT client;  // the window's client rectangle when the request is taken up
  // Chooses between the two expected outcomes: one draw and one present on the old device, or one
  // new device handed to the renderer and no draw.
  bool recreates;
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it a failure would
// show the bytes of the struct.
void PrintTo(const MarginCase& c, std::ostream* out) { *out << c.name; }

class MarginRequestTest : public PresentationTest, public ::testing::WithParamInterface<MarginCase> {};

// The request is recorded by Resize and taken up by the next frame, which compares the window's
// client rectangle with the last one it knew. Equal rectangles mean that the new margin suffices
// and the frame is drawn. With kWiderClient the right edge is 960, so the device is re-created and
// that frame has one CreateDevice, no draw and no present.
TEST_P(MarginRequestTest, DrawsAtOnceOrRecreatesTheDevice) {
  const MarginCase& c = GetParam();
  StartOnCopyPath(90);
  // Kept for its address: whether the device was replaced is told by comparing it with Device()
  // after the frame.
  FakeDevice& first = Device();
  platform.SetClientRect(window, c.client);
  ASSERT_EQ(session.Resize(40), S_OK);
  // The log is cleared after the request so that the counts below belong to the one frame that
  // takes it up.
  platform.ClearLog();

  EXPECT_EQ(session.PresentFrame(kWide), S_OK);

  CAllocator& allocator = Allocator();
  // The request is used up on both paths. If it stayed pending after a re-creation, the following
  // frames would have to look at the client area again.
  EXPECT_FALSE(Access::marginPending(allocator));
  EXPECT_EQ(Access::scene(allocator).BottomMargin(), 40);
  EXPECT_TRUE(SameRect(Access::lastClientRect(allocator), c.client));
  EXPECT_EQ(platform.CountCalls("CreateDevice"), c.recreates ? 1 : 0);
  EXPECT_EQ(Renderer().changeDeviceCalls, c.recreates ? 1 : 0);
  EXPECT_EQ(Draws(), c.recreates ? 0 : 1) << "a re-creation drops the frame";
  EXPECT_EQ(Presents(), c.recreates ? 0 : 1);
  if (c.recreates) {
    // DevicesMade counts from the start of the test: one device from the attach and one from this
    // frame.
    ASSERT_EQ(DevicesMade(), 2u);
    EXPECT_EQ(Renderer().devicesSeen.back(), static_cast<IDirect3DDevice9*>(&Device()));
    EXPECT_EQ(Renderer().monitorsSeen.back(), DefaultMonitor());
    EXPECT_EQ(Access::deviceClientRect(allocator).right, c.client.right);
  } else {
    EXPECT_EQ(&Device(), &first);
  }
  EXPECT_TRUE(Access::LockIsFree(allocator));

  // Either way the next frames are drawn, without another device.
  platform.ClearLog();
  // Both frames are presented because the rectangle remembered by the first frame now matches the
  // window. After a re-creation the surfaces are allocated anew before drawing goes on.
  EXPECT_EQ(session.PresentFrames(2, kWide), S_OK);
  EXPECT_EQ(Presents(), 2);
  EXPECT_EQ(platform.CountCalls("CreateDevice"), 0);
}

// The moved case is 800 by 450 with its origin at 10, 10. A rectangle that differs in its position
// is enough for a re-creation, as all four edges take part in the check.
INSTANTIATE_TEST_SUITE_P(Requests, MarginRequestTest,
                         ::testing::Values(MarginCase{"UnchangedClientArea", kClient, false},
                                           MarginCase{"WiderClientArea", kWiderClient, true},
                                           MarginCase{"MovedClientArea", {10, 10, 810, 460}, true}),
                         [](const ::testing::TestParamInfo<MarginCase>& param) { return std::string(param.param.name); });

// A later request overwrites an earlier one that no frame has taken up, so 40 is lost and 25 is
// applied. The three frames share one request: the first re-creates the device and 3 - 1 = 2 are
// presented.
TEST_F(PresentationTest, TwoRequestsBeforeAFrameLeaveTheLaterMarginAndOneDevice) {
  StartOnCopyPath(270);
  platform.SetClientRect(window, kWiderClient);
  ASSERT_EQ(session.Resize(40), S_OK);
  ASSERT_EQ(session.Resize(25), S_OK);
  platform.ClearLog();

  ASSERT_EQ(session.PresentFrames(3, kWide), S_OK);
  EXPECT_EQ(platform.CountCalls("CreateDevice"), 1);
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 25);
  EXPECT_EQ(Presents(), 2) << "the first frame is dropped, the others drawn";
}

// A re-creation must also store the client rectangle it was made for. Otherwise the second
// request, sent with the window still at kWiderClient, would find a difference and make a third
// device in place of drawing.
TEST_F(PresentationTest, RequestAtTheSizeAfterARecreationDrawsAtOnce) {
  StartOnCopyPath(90);
  platform.SetClientRect(window, kWiderClient);
  ASSERT_EQ(session.Resize(40), S_OK);
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);  // re-created, then allocated again and drawn
  ASSERT_EQ(DevicesMade(), 2u);

  ASSERT_EQ(session.Resize(50), S_OK);
  platform.ClearLog();
  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(DevicesMade(), 2u);
  EXPECT_EQ(Presents(), 1);
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 50);
}

// The record is needed for drawing and nothing else. The margin request and the changed client
// area are dealt with first, so a frame that ends in a re-creation succeeds with a null record.
TEST_F(PresentationTest, NullPresentationInfoIsRefusedOnlyWhenTheFrameIsDrawn) {
  StartOnCopyPath();
  EXPECT_EQ(PresentDirectly(nullptr), E_POINTER) << "drawing path";

  platform.SetClientRect(window, kWiderClient);
  // A margin of zero is a request like any other. It is needed here because the wider client area
  // is compared when a request is taken up.
  ASSERT_EQ(session.Resize(0), S_OK);
  EXPECT_EQ(PresentDirectly(nullptr), S_OK) << "re-creation path: the record is not looked at";
  // Shows that S_OK came from the re-creation path and not from a draw that let the null record
  // pass.
  EXPECT_EQ(Renderer().changeDeviceCalls, 1);
}

// --- a window without a client area -------------------------------------------------

// A device made while the window has no width or no height (collapsed, or not yet
// laid out) gets a back buffer of at least one pixel a side; the picture is drawn
// within that back buffer however the window grows until the next device (the
// fixture's end fails on a blit or a draw outside it).
struct CollapsedCase {
  const char* name;
  RECT client;
  std::int32_t rotation;
};

class CollapsedWindowTest : public PresentationTest, public ::testing::WithParamInterface<CollapsedCase> {};

// The client area is set before the attach because the attach makes the device and sizes its back
// buffer. For a client area of 288 by 0 the height must still come out as at least 1.
TEST_P(CollapsedWindowTest, DrawsWithinTheDevicesBackBufferAfterTheWindowGrows) {
  const CollapsedCase& entry = GetParam();
  platform.SetClientRect(window, entry.client);
  AttachAndAllocate(entry.rotation);
  const FakeSurface& backBuffer = *Device().BackBuffer();
  EXPECT_GE(backBuffer.Width(), 1u);
  EXPECT_GE(backBuffer.Height(), 1u);
  ASSERT_EQ(session.StartPresenting(), S_OK);

  // The window grows without a margin request, so the device stays and its back buffer keeps the
  // collapsed size. A picture laid out for 800 by 600 would reach outside it.
  platform.SetClientRect(window, RECT{0, 0, 800, 600});
  platform.ClearLog();
  EXPECT_EQ(session.PresentFrames(2, kWide), S_OK);
  EXPECT_EQ(Presents(), 2);
  // Growth alone makes no second device, which is what leaves the small back buffer in use for
  // both frames.
  EXPECT_EQ(DevicesMade(), 1u);
}

// Each missing side is tried upright and turned, because a quarter turn changes which side of the
// picture runs along the collapsed side of the window.
INSTANTIATE_TEST_SUITE_P(Windows, CollapsedWindowTest,
                         ::testing::Values(CollapsedCase{"NoHeightUpright", {0, 0, 288, 0}, 0},
                                           CollapsedCase{"NoHeightTurned", {0, 0, 288, 0}, 90},
                                           CollapsedCase{"NoWidthUpright", {0, 0, 0, 200}, 0},
                                           CollapsedCase{"NoWidthTurned", {0, 0, 0, 200}, 90},
                                           CollapsedCase{"NeitherUpright", {0, 0, 0, 0}, 0},
                                           CollapsedCase{"NeitherTurned", {0, 0, 0, 0}, 270}),
                         [](const ::testing::TestParamInfo<CollapsedCase>& param) {
                           // A test name suffix has to be a std::string, so the literal is
                           // converted.
                           return std::string(param.param.name);
                         });

// --- the monitor test -------------------------------------------------------------

// The device is always on the default adapter; what changes is that adapter's
// monitor (the primary display switched, the displays rearranged). Each frame
// asks for it once and compares it with the one handed to the renderer with the
// device. A monitor the platform cannot name is no change.
struct MonitorCase {
  const char* name;
  // Runs in parallel with recreatesPerFrame: the loop goes by the length of this vector and
  // indexes the other with the same frame number, so both need the same length.
  std::vector<HMONITOR> monitorPerFrame;  // the default adapter's monitor at each frame
  bool attachQueryFails;                  // the renderer was told of the first device with no monitor
  std::vector<bool> recreatesPerFrame;
};

void PrintTo(const MonitorCase& c, std::ostream* out) { *out << c.name; }

class MonitorTest : public PresentationTest, public ::testing::WithParamInterface<MonitorCase> {};

// The allocator compares the answer of each frame with the monitor it remembers, and a re-creation
// replaces what it remembers. That is why a lasting change costs one frame and not every frame
// from then on.
TEST_P(MonitorTest, AChangeOfTheDefaultAdaptersMonitorRecreatesTheDeviceOnce) {
  const MonitorCase& c = GetParam();
  // Set before the attach, since the first query is the one whose answer goes to the renderer with
  // the first device. The null seen by the renderer confirms that the failure hit that query.
  if (c.attachQueryFails) platform.FailNth("GetAdapterMonitor", 1, E_FAIL);
  StartOnCopyPath();
  ASSERT_EQ(Renderer().monitorsSeen.back(), c.attachQueryFails ? nullptr : DefaultMonitor());

  for (std::size_t frame = 0; frame < c.monitorPerFrame.size(); ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    Direct3D().monitors[D3DADAPTER_DEFAULT] = c.monitorPerFrame[frame];
    // These two counters run through the whole test, unlike the log, which is cleared for each
    // frame. They are read before the frame so that the frame's own share can be told.
    const int changes = Renderer().changeDeviceCalls;
    const std::size_t devices = DevicesMade();
    platform.ClearLog();

    EXPECT_EQ(session.PresentFrame(kWide), S_OK);
    const bool recreated = c.recreatesPerFrame[frame];
    EXPECT_EQ(DevicesMade(), devices + (recreated ? 1 : 0));
    EXPECT_EQ(Renderer().changeDeviceCalls, changes + (recreated ? 1 : 0));
    EXPECT_EQ(Presents(), recreated ? 0 : 1) << "a re-creation drops the frame";
    // The device is not asked which adapter it belongs to. The allocator relies on having made it
    // on the default adapter.
    EXPECT_EQ(platform.CountCalls("GetCreationParameters"), 0);
    // The arguments are collected, not just counted, so one comparison covers both the number of
    // queries and the adapter. D3DADAPTER_DEFAULT is 0, hence the string "0", twice for a frame
    // that re-creates.
    std::vector<std::string> asked;
    for (const auto& call : platform.Calls()) {
      if (call.name == "GetAdapterMonitor") asked.push_back(call.arguments);
    }
    // Once for the test; a re-creation asks once more, for the renderer.
    EXPECT_EQ(asked, std::vector<std::string>(recreated ? 2 : 1, "0")) << "only the default adapter";
    if (recreated) {
      EXPECT_EQ(Renderer().monitorsSeen.back(), c.monitorPerFrame[frame]) << "handed over with the new device";
    }
  }
}

const HMONITOR kNoMonitor = nullptr;

// In ChangedAndChangedBack frame 0 differs from the remembered monitor and frame 1 matches the new
// one, then frame 2 differs again, which gives two re-creations. In UnnamedThenAnotherMonitor the
// null of frame 0 must not overwrite what is remembered, so frame 1 is still seen as a change. In
// UnnamedAtAttach nothing is remembered, frame 0 fills it in without a re-creation and frame 2 is
// the first change.
INSTANTIATE_TEST_SUITE_P(
    Monitors, MonitorTest,
    ::testing::Values(
        MonitorCase{"Unchanged", {DefaultMonitor(), DefaultMonitor()}, false, {false, false}},
        MonitorCase{"ChangedOnceThenDrawn",
                    {kOtherMonitor, kOtherMonitor, kOtherMonitor},
                    false,
                    {true, false, false}},
        MonitorCase{"ChangedAndChangedBack",
                    {kOtherMonitor, kOtherMonitor, DefaultMonitor(), DefaultMonitor()},
                    false,
                    {true, false, true, false}},
        MonitorCase{"UnnamedIsNoChange", {kNoMonitor, kNoMonitor, kNoMonitor}, false, {false, false, false}},
        MonitorCase{"UnnamedThenAnotherMonitor",
                    {kNoMonitor, kOtherMonitor, kOtherMonitor},
                    false,
                    {false, true, false}},
        // The renderer was told of no monitor: the first one named is taken as the device's.
        MonitorCase{"UnnamedAtAttach", {DefaultMonitor(), DefaultMonitor(), kOtherMonitor}, true,
                    {false, false, true}}),
    [](const ::testing::TestParamInfo<MonitorCase>& param) { return std::string(param.param.name); });

// Every query fails from here on, and each frame asks again: three frames, three queries. A
// failure is neither remembered nor allowed to cost a frame.
TEST_F(PresentationTest, AFailingMonitorQueryIsNoChangeOnAnyFrame) {
  StartOnCopyPath();
  platform.FailFrom("GetAdapterMonitor", 1, E_FAIL);
  platform.ClearLog();
  EXPECT_EQ(session.PresentFrames(3, kWide), S_OK);
  EXPECT_EQ(Presents(), 3);
  EXPECT_EQ(platform.CountCalls("CreateDevice"), 0);
  EXPECT_EQ(platform.CountCalls("GetAdapterMonitor"), 3);
}

// With no renderer to hand a new device to, a change of monitor could not be acted on, so the
// query is skipped. The monitor is changed first to show that the change goes unnoticed.
TEST_F(PresentationTest, WithoutNotifyTheMonitorIsNotAskedAndTheFrameIsDrawn) {
  StartOnCopyPath();
  Direct3D().monitors[D3DADAPTER_DEFAULT] = kOtherMonitor;
  Access::notify(Allocator()).Reset();
  platform.ClearLog();

  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(platform.CountCalls("GetAdapterMonitor"), 0);
  EXPECT_EQ(Presents(), 1);
}

// --- lost devices ------------------------------------------------------------------

struct LostCase {
  const char* name;
  const char* failing;  // the call of the frame that fails
  HRESULT failure;
  // The answer of TestCooperativeLevel, which matters when testsCooperativeLevel is set.
  // D3DERR_DEVICENOTRESET is the answer that permits a re-creation.
  HRESULT cooperativeLevel;
  HRESULT expected;
  bool testsCooperativeLevel;
  bool recreates;
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << c.name; }

class LostDeviceTest : public PresentationTest, public ::testing::WithParamInterface<LostCase> {};

// D3DERR_DEVICELOST from a call of the frame leads to one TestCooperativeLevel. If that answers
// D3DERR_DEVICENOTRESET, the device is re-created; if not, the frame is given up with S_OK and
// everything is kept for the next one. Other failures go straight back to the caller without the
// test.
TEST_P(LostDeviceTest, RecoversOnlyOnceTheDeviceCanBeReset) {
  const LostCase& c = GetParam();
  StartOnCopyPath();
  FakeDevice& first = Device();
  first.cooperativeLevels = {c.cooperativeLevel};
  // Armed after StartOnCopyPath, which has already drawn and presented a frame, so the failure
  // falls on the frame under test.
  platform.FailNth(c.failing, 1, c.failure);
  platform.ClearLog();

  EXPECT_EQ(session.PresentFrame(kWide), c.expected);
  EXPECT_EQ(platform.CountCalls("TestCooperativeLevel"), c.testsCooperativeLevel ? 1 : 0);
  EXPECT_EQ(platform.CountCalls("CreateDevice"), c.recreates ? 1 : 0);
  EXPECT_EQ(Renderer().changeDeviceCalls, c.recreates ? 1 : 0);
  CAllocator& allocator = Allocator();
  if (c.recreates) {
    EXPECT_TRUE(EntriesEmpty());
    EXPECT_FALSE(Access::copyTexture(allocator));
    EXPECT_NE(&Device(), &first);
  } else {
    // The surfaces must stay while the device cannot be replaced, because the renderer goes on
    // using them and has not been told to allocate again.
    EXPECT_TRUE(EntriesHeld()) << "nothing released";
    EXPECT_TRUE(Access::copyTexture(allocator));
    EXPECT_EQ(&Device(), &first);
  }
  EXPECT_TRUE(Access::LockIsFree(allocator));

  // The next frames are drawn, on the new device after the renderer allocated again.
  platform.ClearLog();
  ASSERT_EQ(session.PresentFrames(2, kWide), S_OK);
  EXPECT_EQ(Presents(), 2);
  EXPECT_EQ(Draws(), 2);
  // The helper made the first allocation. A second one is expected after ChangeD3DDevice alone, so
  // recovery without a new device leaves the count at 1.
  EXPECT_EQ(session.Allocations(), c.recreates ? 2 : 1);
}

// The three Present cases with D3DERR_DEVICELOST differ just in the cooperative level, and one of
// them re-creates. PresentAnswersNotReset has the code that would permit a re-creation, but as the
// failure of Present itself, and so it is returned untouched.
INSTANTIATE_TEST_SUITE_P(
    Lost, LostDeviceTest,
    ::testing::Values(
        LostCase{"PresentLostNotYetResettable", "Present", D3DERR_DEVICELOST, D3DERR_DEVICELOST, S_OK, true, false},
        LostCase{"PresentLostCooperativeLevelFine", "Present", D3DERR_DEVICELOST, S_OK, S_OK, true, false},
        LostCase{"PresentLostResettable", "Present", D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, S_OK, true, true},
        LostCase{"DrawLostResettable", "DrawPrimitive", D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, S_OK, true, true},
        LostCase{"EndSceneLostNotYetResettable", "EndScene", D3DERR_DEVICELOST, D3DERR_DEVICELOST, S_OK, true,
                 false},
        LostCase{"PresentAnswersNotReset", "Present", D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET,
                 D3DERR_DEVICENOTRESET, false, false},
        LostCase{"PresentFailsOtherwise", "Present", E_FAIL, D3DERR_DEVICENOTRESET, E_FAIL, false, false}),
    [](const ::testing::TestParamInfo<LostCase>& param) { return std::string(param.param.name); });

TEST_F(PresentationTest, LostDeviceStaysLostUntilItCanBeResetThenDrawsAgain) {
  StartOnCopyPath();
  FakeDevice& first = Device();
  // One answer is used up per frame: frames 0 and 1 find the device still lost and keep it, and
  // the third frame finds that it can be reset and re-creates it.
  first.cooperativeLevels = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
  platform.FailFrom("Present", 1, D3DERR_DEVICELOST);

  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(session.PresentFrame(kWide), S_OK);
    EXPECT_EQ(Renderer().changeDeviceCalls, 0) << "frame " << frame;
    EXPECT_TRUE(EntriesHeld());
  }
  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Renderer().changeDeviceCalls, 1);
  // The failure was set for every Present from the first on, so it has to be lifted before the new
  // device can show a frame.
  platform.ClearFailures();
  platform.ClearLog();
  EXPECT_EQ(session.PresentFrames(3, kWide), S_OK);
  EXPECT_EQ(Presents(), 3);
  EXPECT_NE(&Device(), &first);
}

// Two failures in one frame: the lost Present starts the re-creation, then CreateDevice fails. The
// old device is gone by then, so the frame answers the error of CreateDevice and the allocator is
// left without device or surfaces.
TEST_F(PresentationTest, LostDeviceWhoseRecreationFailsAnswersTheFailureAndIsRetried) {
  StartOnCopyPath();
  Device().cooperativeLevels = {D3DERR_DEVICENOTRESET};
  platform.FailNth("Present", 1, D3DERR_DEVICELOST);
  platform.FailNth("CreateDevice", 1, D3DERR_OUTOFVIDEOMEMORY);

  EXPECT_EQ(session.PresentFrame(kWide), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(Access::device(Allocator()));
  EXPECT_TRUE(EntriesEmpty());
  EXPECT_EQ(session.StartPresenting(), E_FAIL);

  platform.ClearLog();
  EXPECT_EQ(session.PresentFrame(kWide), S_OK) << "the next frame makes the device";
  EXPECT_EQ(platform.CountCalls("CreateDevice"), 1);
  // The failed attempt did not reach the renderer, so the retry is its first ChangeD3DDevice.
  EXPECT_EQ(Renderer().changeDeviceCalls, 1);
  EXPECT_EQ(session.PresentFrames(2, kWide), S_OK);
  // Counted since before the retry: the frame that made the device presented nothing, the two
  // after it one each.
  EXPECT_EQ(Presents(), 2);
}

// --- a window that is gone ----------------------------------------------------------

// The host destroyed its window while the graph still runs: until the renderer
// stops, every frame answers kWindowGone, draws nothing, releases nothing and makes
// no device, whatever state the frame found.
struct GoneCase {
  const char* name;
  bool copyPath;
  bool marginRequest;      // a request sent before the window went
  bool failedRecreation;   // the device could not be made again before the window went
  bool monitorChanged;     // the default adapter's monitor changed as the window went
  bool rotationRequest;    // a turn asked for as the window went
  // The exact calls of one frame in their order, with reference counting left out. The same list
  // is expected for each of the three frames.
  std::vector<std::string> callsPerFrame;
};

void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class WindowGoneTest : public PresentationTest, public ::testing::WithParamInterface<GoneCase> {};

// The state is built while the window exists, then the window is removed and three frames are
// sent. What is held differs from case to case, so it is recorded before the frames and compared
// afterwards, not checked against fixed values.
TEST_P(WindowGoneTest, FramesAreRefusedWithoutDrawingOrMakingADevice) {
  const GoneCase& c = GetParam();
  Attach();
  if (c.copyPath) {
    WithoutOwnConversion();
    Renderer().formatsRefusedAsTextures.insert(D3DFMT_YUY2);
  }
  ASSERT_EQ(session.Allocate(AllocationInfo(720, 576, D3DFMT_YUY2), 3), S_OK);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  if (c.failedRecreation) {
    // The wider area and the request force a re-creation, and the failing CreateDevice leaves the
    // allocator without a device. This must happen while the window exists, or the frame would
    // answer kWindowGone.
    platform.SetClientRect(window, kWiderClient);
    ASSERT_EQ(session.Resize(10), S_OK);
    platform.FailNth("CreateDevice", 1, D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(session.PresentFrame(kWide), D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_FALSE(Access::device(Allocator()));
  }
  if (c.marginRequest) {
    ASSERT_EQ(session.Resize(40), S_OK);
  }
  const bool surfacesHeld = EntriesHeld();
  const bool copyTextureHeld = static_cast<bool>(Access::copyTexture(Allocator()));
  const std::size_t devices = DevicesMade();
  const int changes = Renderer().changeDeviceCalls;
  if (c.monitorChanged) Direct3D().monitors[D3DADAPTER_DEFAULT] = kOtherMonitor;
  if (c.rotationRequest) {
    ASSERT_EQ(session.Rotate(270), S_OK);
  }
  platform.RemoveWindow(window);

  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    platform.ClearLog();
    EXPECT_EQ(session.PresentFrame(kWide), kWindowGone);
    // Equal lists on all frames show that the first refusal does not change the state. Were a
    // pending margin dropped by it, the second frame would ask for the monitor as in the CopyPath
    // case.
    EXPECT_EQ(vexturn::testing::CallsWithoutCounting(platform), c.callsPerFrame);
  }
  EXPECT_EQ(DevicesMade(), devices);
  EXPECT_EQ(Renderer().changeDeviceCalls, changes);
  EXPECT_EQ(EntriesHeld(), surfacesHeld) << "nothing released";
  EXPECT_EQ(static_cast<bool>(Access::copyTexture(Allocator())), copyTextureHeld);
  EXPECT_TRUE(Access::LockIsFree(Allocator()));

  // The renderer stops and lets go as its graph ends: everything comes back.
  EXPECT_EQ(session.StopPresenting(), S_OK);
  EXPECT_EQ(session.Terminate(), S_OK);
}

// The lists show how far a frame gets before it learns that the window is gone. Without a device
// it goes straight to IsWindow; a pending margin reads the client area first; a changed monitor
// heads for the re-creation without reading it. Otherwise the monitor is asked, then the client
// area, then IsWindow.
INSTANTIATE_TEST_SUITE_P(
    States, WindowGoneTest,
    ::testing::Values(
        GoneCase{"DirectPath", false, false, false, false, false, {"GetAdapterMonitor", "GetClientRect", "IsWindow"}},
        GoneCase{"CopyPath", true, false, false, false, false, {"GetAdapterMonitor", "GetClientRect", "IsWindow"}},
        GoneCase{"MarginRequestPending", true, true, false, false, false, {"GetClientRect", "IsWindow"}},
        GoneCase{"DeviceNotMadeAgain", true, false, true, false, false, {"IsWindow"}},
        GoneCase{"MonitorChanged", true, false, false, true, false, {"GetAdapterMonitor", "IsWindow"}},
        GoneCase{"RotationPending", false, false, false, false, true,
                 {"GetAdapterMonitor", "GetClientRect", "IsWindow"}}),
    [](const ::testing::TestParamInfo<GoneCase>& param) { return std::string(param.param.name); });

// --- every re-creation --------------------------------------------------------------

enum class Trigger { kResize, kMonitor, kLostDevice };

void PrintTo(Trigger trigger, std::ostream* out) {
  *out << (trigger == Trigger::kResize ? "resize" : trigger == Trigger::kMonitor ? "monitor" : "lost device");
}

class RecreationTest : public PresentationTest, public ::testing::WithParamInterface<Trigger> {
 protected:
  // Leaves the allocator so that the next frame re-creates the device for the given reason.
  // Nothing is re-created here, so a test can clear the log in between.
  void Arm(Trigger trigger) {
    switch (trigger) {
      case Trigger::kResize:
        platform.SetClientRect(window, kWiderClient);
        ASSERT_EQ(session.Resize(10), S_OK);
        break;
      case Trigger::kMonitor:
        Direct3D().monitors[D3DADAPTER_DEFAULT] = kOtherMonitor;
        break;
      case Trigger::kLostDevice:
        // Both lines are needed: the lost Present makes the allocator ask for the cooperative
        // level, and this answer lets it go on to a new device.
        Device().cooperativeLevels = {D3DERR_DEVICENOTRESET};
        platform.FailNth("Present", 1, D3DERR_DEVICELOST);
        break;
    }
  }
};

// The order is read from the call log: each held object needs a Release at an index below that of
// CreateDevice. All three triggers must pass, since they reach the re-creation from different
// points of a frame.
TEST_P(RecreationTest, SurfacesAndCopyTextureAreReleasedBeforeTheNewDeviceIsMade) {
  StartOnCopyPath();
  CAllocator& allocator = Allocator();
  std::vector<const FakeObject*> held;
  // Plain pointers are collected, so the list adds no reference that could keep an object alive
  // past the re-creation.
  for (const auto& surface : session.Surfaces()) held.push_back(static_cast<FakeSurface*>(surface.Get()));
  held.push_back(static_cast<FakeTexture*>(Access::copyTexture(allocator).Get()));
  const FakeObject* const oldDevice = &Device();
  const std::size_t length = Access::surfaces(allocator).Size();
  Arm(GetParam());
  platform.ClearLog();

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);

  const int created = IndexOfCall(platform, "CreateDevice");
  // A missing call gives a negative index. Stopping here keeps the search below from running over
  // an empty range and blaming the releases.
  ASSERT_GE(created, 0);
  const auto calls = platform.Calls();
  // Searches the calls before the new device, from index 0 to created - 1, for a Release on this
  // very object. A release that comes later does not count.
  const auto releasedBefore = [&](const FakeObject* object) {
    for (int index = 0; index < created; ++index) {
      const auto& call = calls[static_cast<std::size_t>(index)];
      if (call.name == "Release" && call.target == object) return true;
    }
    return false;
  };
  for (const FakeObject* resource : held) EXPECT_TRUE(releasedBefore(resource)) << resource->Kind();
  EXPECT_TRUE(releasedBefore(oldDevice)) << "the old device goes before the new one is made";
  // The entries are set to null but the list keeps its length, here that of the allocation before
  // the frame.
  EXPECT_EQ(Access::surfaces(allocator).Size(), length);
  EXPECT_TRUE(EntriesEmpty());
  EXPECT_FALSE(Access::copyTexture(allocator));
  EXPECT_EQ(Renderer().changeDeviceCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Triggers, RecreationTest,
                         ::testing::Values(Trigger::kResize, Trigger::kMonitor, Trigger::kLostDevice),
                         [](const ::testing::TestParamInfo<Trigger>& param) {
                           // Parameter names may hold letters, digits and underscores, so the text
                           // of PrintTo, with its space in "lost device", cannot serve here.
                           return param.param == Trigger::kResize    ? std::string("Resize")
                                  : param.param == Trigger::kMonitor ? std::string("Monitor")
                                                                     : std::string("LostDevice");
                         });

struct FailedRecreationCase {
  const char* name;
  const char* failing;
  HRESULT code;
  // Tells whether the failure came after the new device was made. The device then stays with the
  // allocator although the renderer has not accepted it.
  bool deviceKept;
};

void PrintTo(const FailedRecreationCase& c, std::ostream* out) { *out << c.name; }

class FailedRecreationTest : public PresentationTest, public ::testing::WithParamInterface<FailedRecreationCase> {};

// The failed attempt has used up the margin request, yet the next frame must still re-create. The
// allocator therefore has to remember that the renderer lacks a usable device, even when it holds
// one itself.
TEST_P(FailedRecreationTest, NextFrameTriesTheRecreationAgainInsteadOfDrawing) {
  const FailedRecreationCase& c = GetParam();
  StartOnCopyPath();
  platform.SetClientRect(window, kWiderClient);
  ASSERT_EQ(session.Resize(10), S_OK);
  platform.FailNth(c.failing, 1, c.code);

  EXPECT_EQ(session.PresentFrame(kWide), c.code);
  CAllocator& allocator = Allocator();
  EXPECT_FALSE(Access::marginPending(allocator));
  EXPECT_TRUE(EntriesEmpty());
  EXPECT_FALSE(Access::copyTexture(allocator));
  EXPECT_EQ(static_cast<bool>(Access::device(allocator)), c.deviceKept);
  EXPECT_EQ(session.StartPresenting(), c.deviceKept ? S_OK : E_FAIL);
  // Zero also where ChangeD3DDevice is the failing call: the fake's counter leaves out a call that
  // was made to fail.
  EXPECT_EQ(Renderer().changeDeviceCalls, 0);
  EXPECT_TRUE(Access::LockIsFree(allocator));

  // The renderer has not been given a device it accepted: no frame is drawn
  // until the re-creation succeeds, then the renderer allocates again.
  platform.ClearLog();
  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
  // A device kept from the failed attempt is not offered again; the retry makes a new one in all
  // three cases.
  EXPECT_EQ(platform.CountCalls("CreateDevice"), 1);
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(Renderer().changeDeviceCalls, 1);
  EXPECT_EQ(session.PresentFrames(2, kWide), S_OK);
  EXPECT_EQ(Presents(), 2);
  EXPECT_EQ(session.StartPresenting(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRecreationTest,
    ::testing::Values(FailedRecreationCase{"CreateDeviceFails", "CreateDevice", D3DERR_NOTAVAILABLE, false},
                      FailedRecreationCase{"GetRenderTargetFails", "GetRenderTarget", D3DERR_NOTAVAILABLE, true},
                      FailedRecreationCase{"RendererRefusesDevice", "ChangeD3DDevice", E_FAIL, true}),
    [](const ::testing::TestParamInfo<FailedRecreationCase>& param) { return std::string(param.param.name); });

// Re-creation is called directly here. The check for the renderer comes before the first release,
// so a refused call leaves the surfaces, the copy texture and the device in use. The log is
// cleared after notify is reset, to leave that release out.
TEST_F(PresentationTest, RecreationWithoutNotifyReleasesNothing) {
  StartOnCopyPath();
  Access::notify(Allocator()).Reset();
  platform.ClearLog();
  EXPECT_EQ(Access::RecreateDevice(Allocator()), E_FAIL);
  EXPECT_TRUE(platform.CallNames().empty());
  EXPECT_TRUE(EntriesHeld());
  EXPECT_TRUE(Access::copyTexture(Allocator()));
}

// --- StartPresenting and StopPresenting --------------------------------------------

// Start asks the renderer's connection for its colours (connection_colour_test)
// and makes no other call; Stop makes none.
TEST_F(PresentationTest, StartAnswersWhetherThereIsADeviceAndStopAlwaysSucceeds) {
  Attach();
  struct Case {
    const char* name;
    bool device;
    HRESULT start;
  };
  // The case without a device comes last because the loop resets the device and does not make it
  // again.
  const Case cases[] = {{"with a device", true, S_OK}, {"without a device", false, E_FAIL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.device) Access::device(Allocator()).Reset();
    platform.ClearLog();
    EXPECT_EQ(Presenter().StartPresenting(0), c.start);
    const std::set<std::string> connectionCalls{"QueryInterface", "EnumPins", "Next",  "QueryDirection",
                                                "ConnectionMediaType", "AddRef", "Release"};
    // Names outside the set fail one by one. A name in the set may occur any number of times or
    // not at all.
    for (const std::string& name : platform.CallNames()) EXPECT_EQ(connectionCalls.count(name), 1u) << name;
    platform.ClearLog();
    EXPECT_EQ(Presenter().StopPresenting(0), S_OK);
    EXPECT_TRUE(platform.CallNames().empty());
    EXPECT_TRUE(Access::LockIsFree(Allocator()));
  }
}

}  // namespace
}  // namespace vexturn::allocator
