// The host's requests (a margin, a turn, a layout, a colour space) are recorded without waiting
// for a frame and taken up by the next frame that comes after them: none lost,
// none acted on twice, and a margin makes a new device only for a window whose
// client area changed.
#include <chrono>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "host/exports.h"
#include "tests/allocator/attached_allocator.h"
#include "tests/fakes/fake_direct3d.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;

constexpr RECT kWiderClient{0, 0, 960, 450};
// Long enough for any thread that is not blocked; a request that waits for the
// frame lock never returns within it.
constexpr auto kNoWait = std::chrono::seconds(5);

class HostRequestsTest : public AttachedAllocatorTest {
 protected:
  // A call that did not return in time is waited for only here, once the test has
  // let go of the frame lock it waits for: the test fails instead of hanging.
  void TearDown() override {
    for (std::future<HRESULT>& call : unfinished_) call.wait();
    unfinished_.clear();
    AttachedAllocatorTest::TearDown();
  }

  // Runs `call` on a thread of its own, as the host's window thread would, and
  // answers whether it returned within kNoWait.
  bool ReturnsWithoutWaiting(const std::function<HRESULT()>& call, HRESULT& answer) {
    std::future<HRESULT> result = std::async(std::launch::async, call);
    const bool returned = result.wait_for(kNoWait) == std::future_status::ready;
    answer = returned ? result.get() : E_FAIL;
    if (!returned) unfinished_.push_back(std::move(result));
    return returned;
  }

  void StartPlaying(std::int32_t rotation = 90) {
    AttachAndAllocate(rotation);
    ASSERT_EQ(session.StartPresenting(), S_OK);
    ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  }

 private:
  std::vector<std::future<HRESULT>> unfinished_;
};

struct RequestCase {
  const char* name;
  std::function<HRESULT(fakes::RendererSession&)> send;
  std::function<bool(CAllocator&)> pending;
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

const RequestCase kRequests[] = {
    {"Margin", [](fakes::RendererSession& s) { return s.Resize(64); }, &AllocatorTestAccess::marginPending},
    {"Turn", [](fakes::RendererSession& s) { return s.Rotate(270); }, &AllocatorTestAccess::rotationPending},
    {"Layout",
     [](fakes::RendererSession& s) {
       return s.SetLayout(VexturnLayout{host::kLayoutSize, scene::kFitFill, scene::kMarginFit, 1, 0xFF000000u});
     },
     &AllocatorTestAccess::layoutPending},
    {"ColourSpace", [](fakes::RendererSession& s) { return s.SetColorSpace(scene::kMatrixBt709, scene::kRangeFull); },
     &AllocatorTestAccess::colourSpacePending},
};

class EveryRequestTest : public HostRequestsTest, public ::testing::WithParamInterface<RequestCase> {};

// The renderer's thread holds the frame lock for a whole frame, device creation
// included; the host's window thread goes on all the same.
TEST_P(EveryRequestTest, ReturnsWhileAnotherThreadHoldsTheFrameLock) {
  const RequestCase& c = GetParam();
  StartPlaying();
  HRESULT answer = E_FAIL;
  bool returned = false;
  {
    const platform::LockHolder frame(Access::lock(Allocator()));
    returned = ReturnsWithoutWaiting([&] { return c.send(session); }, answer);
  }
  EXPECT_TRUE(returned) << "the request waited for the frame lock";
  EXPECT_EQ(answer, S_OK);
  EXPECT_TRUE(c.pending(Allocator()));

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_FALSE(c.pending(Allocator())) << "the next frame takes it up";
}

// A request that comes while a frame runs, after the frame read the record, is
// the next frame's: it is neither lost nor half taken up.
TEST_P(EveryRequestTest, ArrivingAfterARunningFrameTookUpTheRecordIsTakenUpByTheNextFrame) {
  const RequestCase& c = GetParam();
  StartPlaying();
  HRESULT answer = E_FAIL;
  bool returned = false;
  bool sent = false;
  Device().onPresent = [&] {
    if (std::exchange(sent, true)) return;
    returned = ReturnsWithoutWaiting([&] { return c.send(session); }, answer);
  };
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  ASSERT_TRUE(returned) << "the request waited for the running frame";
  ASSERT_EQ(answer, S_OK);
  EXPECT_TRUE(c.pending(Allocator())) << "the running frame had read the record before the request came";

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_FALSE(c.pending(Allocator()));
  EXPECT_EQ(DevicesMade(), 1u) << "at an unchanged window size, no request makes a device";
}

INSTANTIATE_TEST_SUITE_P(HostRequests, EveryRequestTest, ::testing::ValuesIn(kRequests),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(HostRequestsTest, AMarginArrivingDuringAFrameReachesTheSceneWithTheNextFrame) {
  StartPlaying();
  ASSERT_EQ(session.Resize(40), S_OK);
  bool sent = false;
  Device().onPresent = [&] {
    if (std::exchange(sent, true)) return;
    HRESULT answer = E_FAIL;
    EXPECT_TRUE(ReturnsWithoutWaiting([&] { return session.Resize(70); }, answer));
    EXPECT_EQ(answer, S_OK);
  };
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 40) << "the margin the frame took up";

  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 70);
}

struct RepeatedMarginCase {
  const char* name;
  // Margin requests before each of three frames, the window made wider first.
  std::vector<std::int32_t> before[3];
  std::size_t devicesMade;
};

void PrintTo(const RepeatedMarginCase& c, std::ostream* out) { *out << c.name; }

class RepeatedMarginTest : public HostRequestsTest, public ::testing::WithParamInterface<RepeatedMarginCase> {};

// A new device is made once for a window whose client area changed; the same
// margin sent again (a host's WM_SIZE comes more than once) finds the window as
// the last request saw it, and the frame is drawn on the device it has.
TEST_P(RepeatedMarginTest, MakesOneNewDeviceForOneChangeOfTheClientArea) {
  const RepeatedMarginCase& c = GetParam();
  StartPlaying();
  platform.SetClientRect(window, kWiderClient);
  for (const std::vector<std::int32_t>& margins : c.before) {
    for (const std::int32_t margin : margins) ASSERT_EQ(session.Resize(margin), S_OK);
    ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  }
  EXPECT_EQ(DevicesMade(), c.devicesMade);
  EXPECT_EQ(Renderer().changeDeviceCalls, static_cast<int>(c.devicesMade - 1));
  EXPECT_FALSE(Access::marginPending(Allocator()));
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 40);
}

INSTANTIATE_TEST_SUITE_P(
    HostRequests, RepeatedMarginTest,
    ::testing::Values(RepeatedMarginCase{"RepeatedAfterTheNewDevice", {{40}, {40}, {40}}, 2},
                      RepeatedMarginCase{"RepeatedBeforeOneFrame", {{40, 40, 40}, {}, {}}, 2},
                      RepeatedMarginCase{"ChangedThenRepeated", {{10}, {40}, {40}}, 2},
                      RepeatedMarginCase{"NoRequestNoDevice", {{}, {}, {40}}, 2}),
    [](const auto& param) { return std::string(param.param.name); });

// Making a device sends the window messages: the real platform waits for the
// window's thread to answer them while the renderer's thread holds the frame lock.
// A host that calls VexturnResize from that window's procedure then must not wait
// for the frame, or neither thread ever goes on.
TEST_F(HostRequestsTest, ADeviceCreationThatWaitsForTheHostsThreadWhileItSendsAMarginCompletes) {
  StartPlaying();
  bool hostReturned = false;
  HRESULT hostAnswer = E_FAIL;
  bool sent = false;
  Direct3D().onCreateDevice = [&] {
    if (std::exchange(sent, true)) return;
    hostReturned = ReturnsWithoutWaiting([&] { return session.Resize(55); }, hostAnswer);
  };
  platform.SetClientRect(window, kWiderClient);
  ASSERT_EQ(session.Resize(40), S_OK);

  EXPECT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_TRUE(hostReturned) << "the host's thread waited for the frame that waited for it";
  EXPECT_EQ(hostAnswer, S_OK);
  EXPECT_EQ(DevicesMade(), 2u);

  // The margin sent during the creation: taken up by the next frame, on the new
  // device, which was made for the window as it is.
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_EQ(Access::scene(Allocator()).BottomMargin(), 55);
  EXPECT_EQ(DevicesMade(), 2u);
  EXPECT_FALSE(Access::marginPending(Allocator()));
}

// The record alone: a colour space moves matrix and range together, counts every
// request (a repeated pair too) and leaves the other kinds' entries alone.
TEST(HostRequestRecordTest, AColourSpaceIsRecordedWholeWithASerialOfItsOwn) {
  struct Step {
    std::uint32_t matrix;
    std::uint32_t range;
  };
  const Step steps[] = {{scene::kMatrixBt709, scene::kRangeFull},
                        {scene::kMatrixBt709, scene::kRangeFull},
                        {scene::kMatrixBt601, scene::kRangeAuto},
                        {scene::kMatrixAuto, scene::kRangeAuto}};
  HostRequests requests;
  requests.RequestRotation(90);
  const HostRequestRecord start = requests.Read();
  EXPECT_EQ(start.colourSpaceSerial, 0u);
  EXPECT_EQ(start.colourMatrix, scene::kMatrixAuto) << "AUTO until the host chooses";
  EXPECT_EQ(start.colourRange, scene::kRangeAuto);
  std::uint32_t serial = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(serial);
    requests.RequestColourSpace(step.matrix, step.range);
    const HostRequestRecord record = requests.Read();
    EXPECT_EQ(record.colourSpaceSerial, ++serial);
    EXPECT_EQ(record.colourMatrix, step.matrix);
    EXPECT_EQ(record.colourRange, step.range);
    EXPECT_EQ(record.rotationSerial, start.rotationSerial);
    EXPECT_EQ(record.rotation, 90);
    EXPECT_EQ(record.marginSerial, start.marginSerial);
    EXPECT_EQ(record.layoutSerial, start.layoutSerial);
  }
}

}  // namespace
}  // namespace vexturn::allocator
