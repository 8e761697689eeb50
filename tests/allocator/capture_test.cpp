// VexturnCapture over the fakes: the answers in their order, each state of the
// allocator, the bounded wait for the frame lock and the call from inside a frame,
// and what the DIB holds: the picture redrawn at the back buffer's size (the bands
// in the background colour, a 16-bit desktop widened), the frame at the video's
// own size, never a power-of-two texture's padding.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/exports.h"
#include "tests/allocator/attached_allocator.h"
#include "tests/fakes/surface_memory.h"
#include "tests/fakes/task_memory.h"

namespace vexturn::allocator {
namespace {

using fakes::AllocationInfo;
using fakes::FakeDevice;

constexpr HRESULT kWrongState = static_cast<HRESULT>(0x80040227);  // VFW_E_WRONG_STATE
constexpr HRESULT kPending = static_cast<HRESULT>(0x8000000A);     // E_PENDING

// A DIB the library handed out: its header and pixels, freed as a host frees it.
class Dib {
 public:
  Dib() = default;
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  ~Dib() {
    if (bytes_ != nullptr && bytes_ != Unwritten()) CoTaskMemFree(bytes_);
  }
  BYTE** Out() { return &bytes_; }
  BYTE* Get() const { return bytes_; }
  BITMAPINFOHEADER Header() const {
    BITMAPINFOHEADER header{};
    std::memcpy(&header, bytes_, sizeof header);
    return header;
  }
  // The pixel at (x, y) from the picture's top: blue, green, red, fourth byte.
  const BYTE* Pixel(LONG x, LONG y) const {
    const BITMAPINFOHEADER header = Header();
    const LONG row = header.biHeight - 1 - y;  // bottom-up
    return bytes_ + sizeof header + (static_cast<std::size_t>(row) * header.biWidth + x) * 4;
  }

 private:
  // What the pointer holds until the call writes it, so that a null written shows.
  static BYTE* Unwritten() { return reinterpret_cast<BYTE*>(std::uintptr_t{0xBADBAD}); }
  BYTE* bytes_ = Unwritten();
};

class CaptureTest : public AttachedAllocatorTest {
 protected:
  // An RGB video of `video` in a window of `client`, presented once.
  void Play(SIZE video = {640, 360}, DWORD count = 2) {
    Attach();
    ASSERT_EQ(session.Allocate(AllocationInfo(static_cast<DWORD>(video.cx), static_cast<DWORD>(video.cy)), count),
              S_OK);
    ASSERT_EQ(session.StartPresenting(), S_OK);
    ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  }
};

// --- the answers ----------------------------------------------------------------

TEST_F(CaptureTest, AnswersInTheirOrderAndNeverLeavesADib) {
  Attach();
  struct Case {
    const char* name;
    IVMRSurfaceAllocator9* allocator;
    std::uint32_t what;
    bool nullDib;
    HRESULT expected;
  };
  // (A pointer that is not one of ours: the exports' tests, with every host call.)
  IVMRSurfaceAllocator9* const ours = session.Allocator();
  const Case cases[] = {
      {"null allocator, null dib", nullptr, kCapturePicture, true, E_FAIL},
      {"null allocator", nullptr, 7, false, E_FAIL},
      {"null dib", ours, 7, true, E_POINTER},
      {"another what", ours, 2, false, E_INVALIDARG},
      {"no frame presented yet", ours, kCaptureFrame, false, kWrongState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dib dib;
    EXPECT_EQ(VexturnCapture(c.allocator, c.what, c.nullDib ? nullptr : dib.Out()), c.expected);
    if (!c.nullDib) {
      EXPECT_EQ(dib.Get(), nullptr);
    }
  }
}

// --- the states -------------------------------------------------------------------

struct StateCase {
  const char* name;
  void (*after)(HWND window, fakes::RendererSession& session, fakes::FakePlatform& platform);
  HRESULT expected;
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class CaptureState : public CaptureTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CaptureState, CapturesWhileTheLastFrameCanBeDrawnAgain) {
  const StateCase& c = GetParam();
  Play();
  c.after(window, session, platform);
  for (const std::uint32_t what : {kCapturePicture, kCaptureFrame}) {
    SCOPED_TRACE(what);
    Dib dib;
    EXPECT_EQ(session.Capture(what, dib.Out()), c.expected);
    EXPECT_EQ(dib.Get() != nullptr, SUCCEEDED(c.expected));
  }
  EXPECT_EQ(Device().LocksOutstanding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    States, CaptureState,
    ::testing::Values(
        StateCase{"Running", [](HWND, fakes::RendererSession&, fakes::FakePlatform&) {}, S_OK},
        StateCase{"Stopped", [](HWND, fakes::RendererSession& s, fakes::FakePlatform&) { s.StopPresenting(); },
                  S_OK},
        StateCase{"SurfacesReleased",
                  [](HWND, fakes::RendererSession& s, fakes::FakePlatform&) {
                    s.StopPresenting();
                    s.Terminate();
                  },
                  kWrongState},
        // The next frame begins drawing and fails: the capture draws the last
        // presented frame again, whole.
        StateCase{"AfterAFrameThatFailedHalfWay",
                  [](HWND, fakes::RendererSession& s, fakes::FakePlatform& p) {
                    p.FailNth("Present", 1, D3DERR_INVALIDCALL);
                    s.PresentFrame(kWide);
                  },
                  S_OK},
        // A new device the renderer has not taken: nothing to draw on.
        StateCase{"DeviceBeingMadeAnew",
                  [](HWND w, fakes::RendererSession& s, fakes::FakePlatform& p) {
                    p.FailNth("ChangeD3DDevice", 1, E_FAIL);
                    p.SetClientRect(w, RECT{0, 0, 1024, 576});
                    s.Resize(10);
                    s.PresentFrame(kWide);
                  },
                  kWrongState},
        StateCase{"WindowGone",
                  [](HWND w, fakes::RendererSession&, fakes::FakePlatform& p) { p.RemoveWindow(w); },
                  kWrongState}),
    [](const ::testing::TestParamInfo<StateCase>& param) { return std::string(param.param.name); });

// --- what the DIB holds --------------------------------------------------------

TEST_F(CaptureTest, ThePictureIsTheBackBufferDrawnAgainWithItsBands) {
  // 800 x 450 letterboxed in 800 x 600: copied texel for pixel between two bands.
  platform.SetClientRect(window, RECT{0, 0, 800, 600});
  // A device that blits the upright picture: the fake copies a blit at its own size.
  platform.onDirect3DCreated = [](fakes::FakeDirect3D& direct3d) {
    direct3d.deviceKeepsPixels = true;
    direct3d.deviceDevCaps2 = D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
    direct3d.deviceStretchRectFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
  };
  Attach();
  VexturnLayout layout{host::kLayoutSize, 0, 0, 0, 0xFF102030u};
  ASSERT_EQ(session.SetLayout(layout), S_OK);
  ASSERT_EQ(session.Allocate(AllocationInfo(800, 450), 1), S_OK);
  ASSERT_EQ(session.StartPresenting(), S_OK);
  // What the renderer wrote into its texture: different in every byte of a row.
  auto* const frame = dynamic_cast<fakes::FakeSurface*>(session.Surfaces().front().Get());
  ASSERT_NE(frame, nullptr);
  std::vector<std::uint8_t>& written = frame->Memory();
  for (std::size_t at = 0; at < written.size(); ++at) written[at] = static_cast<std::uint8_t>(at * 7 + at / 3200);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);

  Dib dib;
  ASSERT_EQ(session.Capture(kCapturePicture, dib.Out()), S_OK);
  const BITMAPINFOHEADER header = dib.Header();
  EXPECT_EQ(header.biWidth, 800);
  EXPECT_EQ(header.biHeight, 600);
  EXPECT_EQ(header.biBitCount, 32);
  ASSERT_EQ(fakes::TaskMemorySize(dib.Get()), std::optional<std::size_t>(40u + 800u * 600u * 4u));
  // The bands: the background, opaque.
  for (const LONG y : {LONG{0}, LONG{74}, LONG{525}, LONG{599}}) {
    const BYTE* const band = dib.Pixel(400, y);
    EXPECT_EQ(band[0], 0x30) << y;
    EXPECT_EQ(band[1], 0x20) << y;
    EXPECT_EQ(band[2], 0x10) << y;
    EXPECT_EQ(band[3], 0xFF) << y;
  }
  // The picture: the frame's own pixels, the first row at y 75.
  for (const auto& [x, y] : {std::pair<LONG, LONG>{0, 0}, {799, 0}, {123, 321}, {799, 449}}) {
    const BYTE* const shown = dib.Pixel(x, 75 + y);
    const std::size_t at = static_cast<std::size_t>(y) * frame->Layout().pitch + static_cast<std::size_t>(x) * 4;
    EXPECT_EQ(shown[0], written[at]) << x << "," << y;
    EXPECT_EQ(shown[1], written[at + 1]) << x << "," << y;
    EXPECT_EQ(shown[2], written[at + 2]) << x << "," << y;
    EXPECT_EQ(shown[3], 0xFF);
  }
  // Read from a render target of the capture's own, never the back buffer.
  ASSERT_FALSE(Device().renderTargetReads.empty());
  for (const auto& read : Device().renderTargetReads) EXPECT_NE(read.renderTarget, Device().BackBuffer());
}

TEST_F(CaptureTest, ASixteenBitDesktopIsWidenedToThirtyTwoBits) {
  platform.onDirect3DCreated = [](fakes::FakeDirect3D& direct3d) {
    direct3d.displayFormat = D3DFMT_R5G6B5;
    direct3d.deviceKeepsPixels = true;
  };
  Attach();
  ASSERT_EQ(session.SetLayout(VexturnLayout{host::kLayoutSize, 0, 0, 0, 0xFF0000FFu}), S_OK);
  ASSERT_EQ(session.Allocate(AllocationInfo(320, 90), 1), S_OK);  // bands above and below
  ASSERT_EQ(session.StartPresenting(), S_OK);
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  Dib dib;
  ASSERT_EQ(session.Capture(kCapturePicture, dib.Out()), S_OK);
  EXPECT_EQ(dib.Header().biBitCount, 32);
  const BYTE* const band = dib.Pixel(0, 0);
  EXPECT_EQ(band[0], 0xFF);  // blue 31 of 31
  EXPECT_EQ(band[1], 0x00);
  EXPECT_EQ(band[2], 0x00);
  EXPECT_EQ(band[3], 0xFF);
}

TEST_F(CaptureTest, TheFrameIsTheVideosOwnSizeNeverThePadding) {
  platform.onDirect3DCreated = [](fakes::FakeDirect3D& direct3d) { direct3d.deviceTextureCaps = D3DPTEXTURECAPS_POW2; };
  Play(SIZE{640, 360});
  Dib dib;
  ASSERT_EQ(session.Capture(kCaptureFrame, dib.Out()), S_OK);
  EXPECT_EQ(dib.Header().biWidth, 640);
  EXPECT_EQ(dib.Header().biHeight, 360);
  // Drawn upright over the whole target: one draw, its quad's far corner the
  // video's in the 1024 x 512 texture.
  const std::vector<float> drawn = Device().draws.back().vertices;
  float largestU = 0.0f;
  float largestV = 0.0f;
  for (std::size_t vertex = 0; vertex + 6 <= drawn.size(); vertex += 6) {
    largestU = std::max(largestU, drawn[vertex + 4]);
    largestV = std::max(largestV, drawn[vertex + 5]);
  }
  EXPECT_FLOAT_EQ(largestU, 640.0f / 1024.0f);
  EXPECT_FLOAT_EQ(largestV, 360.0f / 512.0f);
  // The next frame is placed in the window again, not where the capture drew.
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  EXPECT_NE(Device().draws.back().vertices, drawn);
}

// --- the frame lock -------------------------------------------------------------

TEST_F(CaptureTest, WaitsForAFrameAtMostTheBoundedTime) {
  Play();
  CAllocator& allocator = Allocator();
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool release = false;
  std::thread frame([&] {
    platform::CriticalSection& lock = Access::lock(allocator);
    lock.Enter();
    {
      std::unique_lock guard(mutex);
      held = true;
      changed.notify_all();
      changed.wait(guard, [&] { return release; });
    }
    lock.Leave();
  });
  {
    std::unique_lock guard(mutex);
    changed.wait(guard, [&] { return held; });
  }

  // Held throughout: E_PENDING, after the bounded wait and not long after it.
  Dib pending;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(session.Capture(kCapturePicture, pending.Out()), kPending);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kCaptureWaitMilliseconds));
  EXPECT_LT(waited, std::chrono::milliseconds(kCaptureWaitMilliseconds + 400));
  EXPECT_EQ(pending.Get(), nullptr);

  // Freed during the wait: the capture is taken.
  int sleeps = 0;
  platform.SetSleepHook([&](DWORD, int) {
    if (++sleeps != 3) return;
    std::lock_guard guard(mutex);
    release = true;
    changed.notify_all();
  });
  Dib taken;
  EXPECT_EQ(session.Capture(kCapturePicture, taken.Out()), S_OK);
  EXPECT_NE(taken.Get(), nullptr);
  platform.SetSleepHook(nullptr);
  frame.join();
}

TEST_F(CaptureTest, ACallFromInsideAFrameOnItsOwnThreadIsPending) {
  Play();
  HRESULT inside = S_OK;
  bool nulled = false;
  Device().onPresent = [&] {
    Dib dib;
    inside = VexturnCapture(session.Allocator(), kCapturePicture, dib.Out());
    nulled = dib.Get() == nullptr;
  };
  ASSERT_EQ(session.PresentFrame(kWide), S_OK);
  Device().onPresent = nullptr;
  EXPECT_EQ(inside, kPending);
  EXPECT_TRUE(nulled);
}

}  // namespace
}  // namespace vexturn::allocator
