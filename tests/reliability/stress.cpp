// Three threads on one allocator over the fake platform, as a player drives it:
//
// - the renderer presents frames, and allocates its surfaces again whenever the
//   allocator hands it a new device;
// - the host sends margin requests (random, all in 0..9999), turns and layouts,
//   takes and drops references, now and then resizes its window (so that a margin
//   request re-creates the device), and every so often checks that its last
//   requests reached the scene;
// - a third thread fetches surfaces with GetSurface, below the count allocated and
//   never while InitializeDevice runs (the renderer's own promise).
//
// Bounded in time: a watchdog fails the run when the frames stop advancing. At the
// end one more frame must carry the host's last margin, turn and layout, the
// frames must have taken up every request of each kind (a frame takes up all the
// requests of a kind that came since the last, the last one's value), the lock
// must be free and every fake reference must be back to zero.
//
// Prints `stress.frames=N stress.requests=N lost=0 leaked=0 ...` and, for each kind
// of request, how many were sent and how many the frames took up; exits non-zero
// on a lost request, a leak, a violation, a failed call or a stall. Build it with
// -fsanitize=thread to have races reported.
//
// Usage: vexturn_stress [--frames N] [--seconds S]
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "host/exports.h"
#include "scene/layout.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/renderer_session.h"
#include "tests/support/allocator_access.h"

namespace vexturn::reliability {
namespace {

using allocator::AllocatorTestAccess;
using allocator::CAllocator;
using fakes::AllocationInfo;
using fakes::FakePlatform;
using fakes::RendererSession;
using Clock = std::chrono::steady_clock;

constexpr RECT kClients[] = {{0, 0, 640, 480}, {0, 0, 800, 600}, {0, 0, 480, 640}};
constexpr SIZE kPicture{4, 3};
constexpr DWORD kBuffers = 4;
constexpr int kResizeEvery = 211;  // requests between window resizes
constexpr int kProbeEvery = 64;    // requests between checks that a request arrived
constexpr int kTurnEvery = 3;      // margin requests between turns
constexpr int kLayoutEvery = 5;    // margin requests between layouts
constexpr int kColourSpaceEvery = 7;  // margin requests between colour spaces
constexpr std::int32_t kTurns[] = {0, 90, 180, 270};
constexpr auto kStall = std::chrono::seconds(20);
constexpr auto kDecodeTime = std::chrono::microseconds(20);

// The renderer's promise that no GetSurface runs while InitializeDevice does.
// Allocations go first: fetches wait while one is waiting or running.
class AllocationGate {
 public:
  void BeginAllocation() {
    std::unique_lock hold(mutex_);
    allocating_ = true;
    changed_.wait(hold, [this] { return fetchers_ == 0; });
  }
  void EndAllocation() {
    {
      const std::lock_guard hold(mutex_);
      allocating_ = false;
    }
    changed_.notify_all();
  }
  void BeginFetch() {
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [this] { return !allocating_; });
    ++fetchers_;
  }
  void EndFetch() {
    {
      const std::lock_guard hold(mutex_);
      --fetchers_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool allocating_ = false;
  int fetchers_ = 0;
};

class AllocationScope {
 public:
  AllocationScope(AllocationGate& gate, bool active) : gate_(active ? &gate : nullptr) {
    if (gate_ != nullptr) gate_->BeginAllocation();
  }
  ~AllocationScope() {
    if (gate_ != nullptr) gate_->EndAllocation();
  }
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

 private:
  AllocationGate* gate_;
};

class FetchScope {
 public:
  explicit FetchScope(AllocationGate& gate) : gate_(gate) { gate_.BeginFetch(); }
  ~FetchScope() { gate_.EndFetch(); }
  FetchScope(const FetchScope&) = delete;
  FetchScope& operator=(const FetchScope&) = delete;

 private:
  AllocationGate& gate_;
};

struct Options {
  int frames = 20000;
  int seconds = 120;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int index = 1; index < argc; ++index) {
    const bool hasValue = index + 1 < argc;
    if (std::strcmp(argv[index], "--frames") == 0 && hasValue) {
      options.frames = std::atoi(argv[++index]);
    } else if (std::strcmp(argv[index], "--seconds") == 0 && hasValue) {
      options.seconds = std::atoi(argv[++index]);
    } else {
      std::fprintf(stderr, "usage: %s [--frames N] [--seconds S]\n", argv[0]);
      return false;
    }
  }
  return options.frames > 0 && options.seconds > 0;
}

class Stress {
 public:
  explicit Stress(const Options& options) : options_(options) { platform_.KeepCallLog(false); }

  int Run() {
    if (const HRESULT hr = session_.Attach(90, 0); FAILED(hr)) return Fail("attach", hr);
    CAllocator& allocator = AllocatorTestAccess::Of(session_.Allocator());
    if (const HRESULT hr = session_.Allocate(AllocationInfo(640, 480), kBuffers); FAILED(hr)) {
      return Fail("allocation", hr);
    }
    if (const HRESULT hr = session_.StartPresenting(); FAILED(hr)) return Fail("StartPresenting", hr);

    const Clock::time_point start = Clock::now();
    deadline_ = start + std::chrono::seconds(options_.seconds);
    std::thread renderer([this] { RenderFrames(); });
    std::thread host([this, &allocator] { SendRequests(allocator); });
    std::thread fetcher([this] { FetchSurfaces(); });
    const bool stalled = !WatchForStall();
    if (stalled) {
      // A deadlock: the threads cannot be joined, so the run ends here.
      std::printf("stress: no frame for %lld s: deadlock\n", static_cast<long long>(kStall.count()));
      std::fflush(stdout);
      std::_Exit(EXIT_FAILURE);
    }
    renderer.join();
    host.join();
    fetcher.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The host's last requests, and one more frame drawn (after a new device, the
    // renderer's allocation and then a frame).
    for (int tries = 0; tries < 3; ++tries) {
      if (const HRESULT hr = session_.PresentFrame(kPicture); FAILED(hr)) Fail("the last frame", hr);
      if (!session_.ReallocationPending()) break;
    }
    {
      const platform::LockHolder hold(AllocatorTestAccess::lock(allocator));
      CheckArrived(allocator, "the last requests", last_);
      const allocator::RequestSerials takenUp = AllocatorTestAccess::takenUp(allocator);
      if (takenUp.margin != static_cast<std::uint32_t>(requests_) || takenUp.rotation != static_cast<std::uint32_t>(turns_) ||
          takenUp.layout != static_cast<std::uint32_t>(layouts_) ||
          takenUp.colourSpace != static_cast<std::uint32_t>(colourSpaces_)) {
        ++lost_;
        std::printf(
            "stress: requests not taken up: margins %u of %d, turns %u of %d, layouts %u of %d, "
            "colour spaces %u of %d\n",
            takenUp.margin, requests_.load(), takenUp.rotation, turns_.load(), takenUp.layout, layouts_.load(),
            takenUp.colourSpace, colourSpaces_.load());
      }
      std::printf("stress.margins=%d stress.margins_taken_up=%u stress.turns=%d stress.turns_taken_up=%u "
                  "stress.layouts=%d stress.layouts_taken_up=%u stress.colour_spaces=%d "
                  "stress.colour_spaces_taken_up=%u\n",
                  requests_.load(), takenUp.margin, turns_.load(), takenUp.rotation, layouts_.load(), takenUp.layout,
                  colourSpaces_.load(), takenUp.colourSpace);
    }
    if (!AllocatorTestAccess::LockIsFree(allocator)) Fail("the lock is held at the end", S_OK);
    session_.StopPresenting();
    session_.Terminate();
    session_.Teardown();

    const std::size_t leaked = platform_.LeakReport().size();
    for (const std::string& leak : platform_.LeakReport()) std::printf("stress: not released: %s\n", leak.c_str());
    for (const std::string& violation : platform_.Violations()) {
      std::printf("stress: violation: %s\n", violation.c_str());
      ++failed_;
    }

    std::printf(
        "stress.frames=%d stress.requests=%d lost=%d leaked=%zu stress.getsurface=%d stress.references=%d "
        "stress.resizes=%d stress.recreations=%d stress.probes=%d stress.failed=%d stress.seconds=%.1f\n",
        frames_.load(), requests_.load(), lost_.load(), leaked, fetches_.load(), references_.load(),
        resizes_.load(), session_.Renderer().changeDeviceCalls, probes_.load(), failed_.load(), seconds);
    const bool passed = lost_ == 0 && leaked == 0 && failed_ == 0 && frames_ >= options_.frames;
    return passed ? EXIT_SUCCESS : EXIT_FAILURE;
  }

 private:
  int Fail(const char* what, HRESULT hr) {
    ++failed_;
    std::printf("stress: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return EXIT_FAILURE;
  }

  bool TimeIsUp() const { return Clock::now() >= deadline_; }

  void RenderFrames() {
    while (frames_ < options_.frames && !TimeIsUp()) {
      const int before = session_.FramesPresented();
      HRESULT hr = S_OK;
      {
        // The frame allocates first when the last one brought a new device.
        const AllocationScope allocating(gate_, session_.ReallocationPending());
        hr = session_.PresentFrame(kPicture);
      }
      if (FAILED(hr)) Fail("a frame", hr);
      if (session_.FramesPresented() > before) ++frames_;
      // A frame that made a new device was dropped, and took up no turn or layout.
      if (SUCCEEDED(hr) && !session_.ReallocationPending()) ++drawnFrames_;
      DecodeNextFrame();
    }
    rendering_ = false;
  }

  // A renderer decodes between frames, and the other threads get the lock then;
  // a frame loop that took the lock straight back would starve them.
  static void DecodeNextFrame() {
    const Clock::time_point until = Clock::now() + kDecodeTime;
    while (Clock::now() < until) {
    }
  }

  // The host's last request of each kind.
  struct LastRequests {
    std::int32_t margin = 0;
    std::int32_t rotation = 90;
    scene::Layout layout;
    std::uint32_t colourMatrix = scene::kMatrixAuto;
    std::uint32_t colourRange = scene::kRangeAuto;
  };

  void SendRequests(CAllocator& allocator) {
    std::mt19937 random(0x5EED);
    std::uniform_int_distribution<std::int32_t> margins(0, 9999);
    std::uniform_int_distribution<std::size_t> turns(0, std::size(kTurns) - 1);
    std::uniform_int_distribution<std::uint32_t> fits(scene::kFitLetterbox, scene::kFitStretch);
    std::uniform_int_distribution<std::uint32_t> flags(0, 1);
    std::uniform_int_distribution<D3DCOLOR> colours;
    std::uniform_int_distribution<std::uint32_t> matrices(scene::kMatrixAuto, scene::kMatrixBt709);
    std::uniform_int_distribution<std::uint32_t> ranges(scene::kRangeAuto, scene::kRangeFull);
    std::size_t client = 0;
    while (rendering_) {
      const std::int32_t margin = margins(random);
      if (const HRESULT hr = session_.Resize(margin); FAILED(hr)) Fail("a margin request", hr);
      last_.margin = margin;
      const int sent = ++requests_;
      if (sent % kTurnEvery == 0) {
        const std::int32_t rotation = kTurns[turns(random)];
        if (const HRESULT hr = session_.Rotate(rotation); FAILED(hr)) Fail("a turn", hr);
        last_.rotation = rotation;
        ++turns_;
      }
      if (sent % kLayoutEvery == 0) {
        const VexturnLayout layout{host::kLayoutSize, fits(random), flags(random), flags(random), colours(random)};
        if (const HRESULT hr = session_.SetLayout(layout); FAILED(hr)) Fail("a layout", hr);
        last_.layout = scene::Layout{layout.fit, layout.margin, layout.mirror, layout.background};
        ++layouts_;
      }
      if (sent % kColourSpaceEvery == 0) {
        const std::uint32_t matrix = matrices(random);
        const std::uint32_t range = ranges(random);
        if (const HRESULT hr = session_.SetColorSpace(matrix, range); FAILED(hr)) Fail("a colour space", hr);
        last_.colourMatrix = matrix;
        last_.colourRange = range;
        ++colourSpaces_;
      }

      session_.HostAddRef();
      if (IVMRImagePresenter9* presenter = nullptr;
          SUCCEEDED(session_.Allocator()->QueryInterface(platform::kIidImagePresenter9,
                                                          reinterpret_cast<void**>(&presenter)))) {
        presenter->Release();
      }
      session_.HostRelease();
      references_ += 2;

      if (sent % kResizeEvery == 0) {
        client = (client + 1) % std::size(kClients);
        platform_.SetClientRect(window_, kClients[client]);
        ++resizes_;
      }
      if (sent % kProbeEvery == 0) Probe(allocator, last_);
      std::this_thread::yield();
    }
  }

  // Once a whole frame has been drawn since the requests, the scene has their values.
  void Probe(CAllocator& allocator, const LastRequests& requested) {
    const int drawnAtRequest = drawnFrames_;
    while (rendering_ && drawnFrames_ < drawnAtRequest + 2) std::this_thread::yield();
    if (drawnFrames_ < drawnAtRequest + 2) return;  // the renderer stopped first
    const FetchScope notAllocating(gate_);      // the scene is prepared without the lock
    const platform::LockHolder hold(AllocatorTestAccess::lock(allocator));
    ++probes_;
    CheckArrived(allocator, "a probe", requested);
  }

  // The scene has the host's requests, and none of them is pending; caller holds the lock.
  void CheckArrived(CAllocator& allocator, const char* when, const LastRequests& requested) {
    const scene::CPlaneScene& scene = AllocatorTestAccess::scene(allocator);
    if (scene.BottomMargin() != requested.margin || AllocatorTestAccess::marginPending(allocator)) {
      ++lost_;
      std::printf("stress: %s: margin %d did not reach the scene (%d)\n", when, requested.margin, scene.BottomMargin());
    }
    if (scene.Rotation() != requested.rotation || AllocatorTestAccess::rotationPending(allocator)) {
      ++lost_;
      std::printf("stress: %s: turn to %d did not reach the scene (%d)\n", when, requested.rotation, scene.Rotation());
    }
    if (!(scene.CurrentLayout() == requested.layout) || AllocatorTestAccess::layoutPending(allocator)) {
      ++lost_;
      std::printf("stress: %s: the layout did not reach the scene\n", when);
    }
    if (AllocatorTestAccess::colourMatrix(allocator) != requested.colourMatrix ||
        AllocatorTestAccess::colourRange(allocator) != requested.colourRange ||
        AllocatorTestAccess::colourSpacePending(allocator)) {
      ++lost_;
      std::printf("stress: %s: the colour space did not reach the frames\n", when);
    }
  }

  void FetchSurfaces() {
    std::mt19937 random(0xF00D);
    std::uniform_int_distribution<DWORD> indices(0, kBuffers - 1);
    IVMRSurfaceAllocator9* const allocator = session_.Renderer().Allocator();
    while (rendering_) {
      {
        const FetchScope fetching(gate_);
        IDirect3DSurface9* surface = nullptr;
        // An entry is empty between a new device and the renderer's next allocation.
        if (SUCCEEDED(allocator->GetSurface(RendererSession::kUserId, indices(random), 0, &surface))) {
          surface->Release();
        }
        ++fetches_;
      }
      std::this_thread::yield();
    }
  }

  // Answers false when the frames stopped advancing for kStall.
  bool WatchForStall() {
    int lastFrames = -1;
    Clock::time_point lastProgress = Clock::now();
    while (rendering_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int now = frames_;
      if (now != lastFrames) {
        lastFrames = now;
        lastProgress = Clock::now();
      } else if (Clock::now() - lastProgress > kStall) {
        return false;
      }
    }
    return true;
  }

  Options options_;
  FakePlatform platform_;
  HWND window_ = platform_.AddWindow(kClients[0]);
  RendererSession session_{platform_, window_};
  AllocationGate gate_;
  Clock::time_point deadline_{};
  std::atomic<bool> rendering_{true};
  std::atomic<int> frames_{0};
  std::atomic<int> drawnFrames_{0};
  std::atomic<int> requests_{0};
  std::atomic<int> turns_{0};
  std::atomic<int> layouts_{0};
  std::atomic<int> colourSpaces_{0};
  std::atomic<int> references_{0};
  std::atomic<int> fetches_{0};
  std::atomic<int> resizes_{0};
  std::atomic<int> probes_{0};
  std::atomic<int> lost_{0};
  std::atomic<int> failed_{0};
  LastRequests last_;  // written by the host thread only, read after it ended
};

}  // namespace
}  // namespace vexturn::reliability

int main(int argc, char** argv) {
  vexturn::reliability::Options options;
  if (!vexturn::reliability::ParseOptions(argc, argv, options)) return EXIT_FAILURE;
  vexturn::reliability::Stress stress(options);
  return stress.Run();
}
