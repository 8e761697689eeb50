// What the renderer's connection says of the colours, read at every allocation
// through the renderer filter's input pin: the hints the allocator keeps, each
// failure on the way (no hints, the allocation as it was), and the media type
// freed.
#include <optional>

#include "allocator/connection_colour.h"
#include "tests/allocator/attached_allocator.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeConnection;

constexpr DWORD kPresent = AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT;
constexpr DWORD kBt709Full = kPresent | (1u << 15) | (1u << 12);
constexpr DWORD kBt601Limited = kPresent | (2u << 15) | (2u << 12);

bool SameHints(const scene::ColourHints& a, const scene::ColourHints& b) {
  return a.matrix == b.matrix && a.range == b.range && a.nativeSize.cx == b.nativeSize.cx &&
         a.nativeSize.cy == b.nativeSize.cy;
}

class ConnectionColourTest : public AttachedAllocatorTest {
 protected:
  FakeConnection WithObject(FakeConnection connection) {
    connection.withObject = true;
    return connection;
  }
};

TEST_F(ConnectionColourTest, TheConnectionsColoursReachTheAllocation) {
  struct Case {
    const char* name;
    std::optional<FakeConnection> connection;
    scene::ColourHints expected;
  };
  const Case cases[] = {
      {"BT.709, full range", FakeConnection(fakes::VideoInfo2Connection(kBt709Full)),
       {scene::kMatrixBt709, scene::kRangeFull, {640, 360}}},
      {"BT.601, limited, with a format object", WithObject(fakes::VideoInfo2Connection(kBt601Limited)),
       {scene::kMatrixBt601, scene::kRangeLimited, {640, 360}}},
      {"a VIDEOINFOHEADER", FakeConnection(fakes::VideoInfoConnection(kBt709Full)),
       {scene::kMatrixAuto, scene::kRangeAuto, {640, 360}}},
      {"not connected", std::nullopt, {scene::kMatrixAuto, scene::kRangeAuto, {640, 360}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RendererSession local(platform, platform.AddWindow(kClient));
    local.Renderer().connection = c.connection;
    ASSERT_EQ(local.Attach(0, 0), S_OK);
    ASSERT_EQ(local.Allocate(AllocationInfo(640, 360, D3DFMT_X8R8G8B8), 2), S_OK);
    EXPECT_TRUE(SameHints(Access::colourHints(Access::Of(local.Allocator())), c.expected));
    local.Teardown();
  }
}

// Every step can refuse; the allocation then goes on as without the connection,
// and whatever was handed out on the way is given back (the fixture's end sees
// every reference, block and object).
TEST_F(ConnectionColourTest, AnyRefusalOnTheWayGivesNoHintsAndTheAllocationStillSucceeds) {
  struct Case {
    const char* name;
    const char* failing;  // the call that fails, or null
    bool offersFilter;
    bool outputPinFirst;
    bool pinsNeverEnd;
    scene::ColourHints expected;
  };
  const scene::ColourHints none{scene::kMatrixAuto, scene::kRangeAuto, {640, 360}};
  const scene::ColourHints read{scene::kMatrixBt709, scene::kRangeFull, {640, 360}};
  const Case cases[] = {
      {"no IBaseFilter", nullptr, false, false, false, none},
      {"QueryInterface fails", "QueryInterface", true, false, false, none},
      {"EnumPins fails", "EnumPins", true, false, false, none},
      {"Next fails", "Next", true, false, false, none},
      {"QueryDirection fails", "QueryDirection", true, false, false, none},
      {"ConnectionMediaType fails", "ConnectionMediaType", true, false, false, none},
      {"an output pin listed first is passed over", nullptr, true, true, false, read},
      // An input pin that gives nothing is followed by output pins without end:
      // the search stops.
      {"an enumerator that never ends", "ConnectionMediaType", true, false, true, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RendererSession local(platform, platform.AddWindow(kClient));
    fakes::FakeRenderer& renderer = local.Renderer();
    FakeConnection connection = fakes::VideoInfo2Connection(kBt709Full);
    connection.withObject = true;
    renderer.connection = connection;
    renderer.offersFilter = c.offersFilter;
    renderer.outputPinFirst = c.outputPinFirst;
    renderer.pinsNeverEnd = c.pinsNeverEnd;
    ASSERT_EQ(local.Attach(0, 0), S_OK);
    // Only the QueryInterface made by the allocation: the attach's went before.
    if (c.failing != nullptr) platform.FailAlways(c.failing, E_FAIL);
    VMR9AllocationInfo record = AllocationInfo(640, 360, D3DFMT_X8R8G8B8);
    EXPECT_EQ(local.Allocate(record, 2), S_OK);
    platform.ClearFailures();
    EXPECT_TRUE(SameHints(Access::colourHints(Access::Of(local.Allocator())), c.expected));
    if (c.pinsNeverEnd) {
      EXPECT_EQ(platform.CountCalls("Next"), 16);
    }
    local.Teardown();
    platform.ClearLog();
  }
}

TEST_F(ConnectionColourTest, TheMediaTypeIsFreedOnceAfterItIsRead) {
  Renderer().connection = WithObject(fakes::VideoInfo2Connection(kBt601Limited));
  AttachAndAllocate();
  EXPECT_EQ(platform.CountCalls("CoTaskMemFree"), 1);
  EXPECT_EQ(platform.CountCalls("ConnectionMediaType"), 1);
  // Block, format object, pin and enumerator: all already given back before the
  // session ends (the fixture's end checks them again).
  for (const std::string& leak : platform.LeakReport()) {
    EXPECT_EQ(leak.find("format"), std::string::npos) << leak;
    EXPECT_EQ(leak.find("pin"), std::string::npos) << leak;
  }
}

TEST_F(ConnectionColourTest, EachAllocationReadsTheConnectionAgain) {
  Renderer().connection = fakes::VideoInfo2Connection(kBt709Full);
  AttachAndAllocate();
  EXPECT_EQ(Access::colourHints(Allocator()).matrix, scene::kMatrixBt709);
  Renderer().connection.reset();
  ASSERT_EQ(session.Allocate(AllocationInfo(1280, 720, D3DFMT_X8R8G8B8), 2), S_OK);
  EXPECT_TRUE(SameHints(Access::colourHints(Allocator()), {scene::kMatrixAuto, scene::kRangeAuto, {1280, 720}}));
}

// A renderer that allocates before its connection is complete says it when it
// starts presenting; a refusal then keeps what the allocation read.
TEST_F(ConnectionColourTest, StartPresentingTakesUpAConnectionCompletedAfterTheAllocation) {
  AttachAndAllocate();
  ASSERT_EQ(Access::colourHints(Allocator()).matrix, scene::kMatrixAuto);
  Renderer().connection = fakes::VideoInfo2Connection(kBt709Full);
  ASSERT_EQ(Presenter().StartPresenting(0), S_OK);
  EXPECT_TRUE(SameHints(Access::colourHints(Allocator()), {scene::kMatrixBt709, scene::kRangeFull, {640, 360}}));

  platform.FailAlways("EnumPins", E_FAIL);
  ASSERT_EQ(Presenter().StartPresenting(0), S_OK);
  platform.ClearFailures();
  EXPECT_TRUE(SameHints(Access::colourHints(Allocator()), {scene::kMatrixBt709, scene::kRangeFull, {640, 360}}));
}

TEST(NativeVideoSize, IsTheRecordsNativeSizeElseItsSurfacesSize) {
  struct Case {
    const char* name;
    DWORD width;
    DWORD height;
    SIZE native;
    SIZE expected;
  };
  const Case cases[] = {
      {"native size given", 1920, 1088, {1920, 1080}, {1920, 1080}},
      {"no native size", 720, 576, {0, 0}, {720, 576}},
      {"native width only", 720, 576, {720, 0}, {720, 576}},
      {"a negative native height", 720, 576, {720, -576}, {720, 576}},
      {"sides past the largest LONG", 0xFFFFFFFFu, 0x80000000u, {0, 0}, {0x7FFFFFFF, 0x7FFFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VMR9AllocationInfo record = AllocationInfo(c.width, c.height);
    record.szNativeSize = c.native;
    const SIZE size = NativeVideoSize(record);
    EXPECT_EQ(size.cx, c.expected.cx);
    EXPECT_EQ(size.cy, c.expected.cy);
  }
}

TEST_F(ConnectionColourTest, TheNativeSizeIsTheVideosBeforeAPowerOfTwoDeviceRoundsItUp) {
  Attach();
  Device().textureCaps = D3DPTEXTURECAPS_POW2;
  VMR9AllocationInfo record = AllocationInfo(640, 360, D3DFMT_X8R8G8B8);
  record.szNativeSize = SIZE{0, 0};
  ASSERT_EQ(session.Allocate(record, 2), S_OK);
  ASSERT_EQ(session.AllocatedRecord().dwWidth, 1024u);
  const SIZE native = Access::colourHints(Allocator()).nativeSize;
  EXPECT_EQ(native.cx, 640);
  EXPECT_EQ(native.cy, 360);
}

}  // namespace
}  // namespace vexturn::allocator
