// The micro benchmark: one steady-state PresentImage on the direct and on the
// copy-texture path (turned: drawn as the quad), the same two upright (blitted onto the
// back buffer), the direct one stretched over the window (no band), a YUV frame
// converted by the library (its planes copied, then one draw through the
// conversion shader) turned and upright, one margin
// request, and beside each the floor: a loop that makes
// exactly the platform calls that a presentation, a frame and the scene must
// make (a margin request: the host's request lock), through the same virtual interfaces, and
// nothing else. Everything runs over the no-op platform.
//
// Prints Google Benchmark's table, then one `name=value` line per figure.
// `--trace NAME FRAMES` instead runs FRAMES iterations of one loop and nothing
// else, for scripts/bench.sh to count its platform calls under callgrind.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "benchmarks/allocation_counter.h"
#include "benchmarks/noop_platform.h"
#include "host/exports.h"
#include "platform/interface_ids.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "scene/layout.h"

namespace vexturn::bench {
namespace {

constexpr DWORD_PTR kUserId = host::kAllocatorUserId;
// A quarter turn with a margin: the case that moves the quad's edge each frame.
constexpr INT kRotation = 90;
constexpr INT kMargin = 40;
constexpr SIZE kAspectRatio{16, 9};
constexpr DWORD kBufferCount = 3;
// Frames (or requests) per allocation count.
constexpr int kCountedCalls = 100000;

// Textures or offscreen surfaces with a copy texture (the device's own
// conversion of YUY2, on the device without dynamic textures); turned a quarter
// with a margin (drawn as the quad) or upright (blitted onto the back buffer: the
// YUY2 offscreen surfaces at the window's own size, the only size a YUV frame is
// blitted at); upright and stretched over the whole window (blitted onto all of
// the back buffer). Converted: YUY2 offscreen surfaces in system memory on the
// device that converts them itself, turned a quarter with a margin and upright,
// both drawn as the quad through the conversion shader.
enum class Path { kDirect, kCopy, kUprightDirect, kUprightCopy, kStretchedDirect, kConverted, kUprightConverted };

bool Copied(Path path) { return path == Path::kCopy || path == Path::kUprightCopy; }
bool Converted(Path path) { return path == Path::kConverted || path == Path::kUprightConverted; }
bool Offscreen(Path path) { return Copied(path) || Converted(path); }
// 1280 x 720 (16:9), scaled into the 800 x 600 window; the upright copied YUY2
// frames at the window's own size.
SIZE VideoSize(Path path) { return path == Path::kUprightCopy ? SIZE{800, 600} : SIZE{1280, 720}; }
SIZE AspectRatio(Path path) { return path == Path::kUprightCopy ? SIZE{4, 3} : kAspectRatio; }
bool Upright(Path path) {
  return path == Path::kUprightDirect || path == Path::kUprightCopy || path == Path::kStretchedDirect ||
         path == Path::kUprightConverted;
}
// The window whose device the session gets: the copy path's makes no dynamic
// textures, so that its YUY2 frames are left to the device's conversion.
HWND WindowFor(Path path) { return Copied(path) ? Noop().windowWithoutDynamicTextures : Noop().window; }
// The surfaces the renderer hands out on each path.
IDirect3DSurface9* FrameOf(Path path) {
  const NoopPlatform& noop = Noop();
  if (Converted(path)) return noop.systemMemoryFrame;
  return Copied(path) ? noop.offscreenSurface : noop.videoSurface;
}

// One allocator attached to a no-op renderer and driven as the VMR-9 drives it:
// LoadVexturn, InitializeDevice, GetSurface, StartPresenting, a first frame.
class Session {
 public:
  explicit Session(Path path) : error_(Attach(path)) {}

  ~Session() {
    if (presenter_ != nullptr) {
      presenter_->StopPresenting(kUserId);
      presenter_->Release();
    }
    if (frame_.lpSurf != nullptr) frame_.lpSurf->Release();
    if (allocator_ != nullptr) {
      allocator_->TerminateDevice(kUserId);
      allocator_->Release();
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const char* Error() const { return error_; }
  HRESULT Present() { return presenter_->PresentImage(kUserId, &frame_); }
  HRESULT RequestMargin() { return VexturnResize(allocator_, kMargin); }

 private:
  // The first error, or null.
  const char* Attach(Path path) {
    const NoopPlatform& noop = Noop();
    IVMRSurfaceAllocatorNotify9* const renderer = Offscreen(path) ? noop.offscreenRenderer : noop.textureRenderer;
    const INT rotation = Upright(path) ? 0 : kRotation;
    if (FAILED(LoadVexturn(WindowFor(path), rotation, kMargin, renderer, &allocator_)) || allocator_ == nullptr) {
      return "LoadVexturn failed";
    }
    if (FAILED(allocator_->QueryInterface(platform::kIidImagePresenter9, reinterpret_cast<void**>(&presenter_)))) {
      return "no IVMRImagePresenter9";
    }
    if (path == Path::kStretchedDirect) {
      const VexturnLayout stretched{host::kLayoutSize, scene::kFitStretch, scene::kMarginSqueeze, 0, 0xFFFFFFFFu};
      if (FAILED(VexturnSetLayout(allocator_, &stretched))) return "VexturnSetLayout failed";
    }
    VMR9AllocationInfo allocation{};
    const SIZE video = VideoSize(path);
    allocation.dwWidth = static_cast<UINT>(video.cx);
    allocation.dwHeight = static_cast<UINT>(video.cy);
    allocation.Format = Offscreen(path) ? D3DFMT_YUY2 : D3DFMT_X8R8G8B8;
    allocation.Pool = D3DPOOL_DEFAULT;
    allocation.MinBuffers = kBufferCount;
    allocation.szAspectRatio = AspectRatio(path);
    allocation.szNativeSize = video;
    DWORD count = kBufferCount;
    if (FAILED(allocator_->InitializeDevice(kUserId, &allocation, &count))) return "InitializeDevice failed";
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(allocator_->GetSurface(kUserId, 0, 0, &surface))) return "GetSurface failed";
    // The copy path's surface has no container: drawn directly it would fail; the
    // converted path's must be the system-memory one the library asked for.
    if (surface != FrameOf(path)) {
      return "the renderer's surfaces are not the ones of this path";
    }
    frame_.lpSurf = surface;
    frame_.szAspectRatio = AspectRatio(path);
    if (FAILED(presenter_->StartPresenting(kUserId))) return "StartPresenting failed";
    // The first frame builds the projection for the video's aspect; from the
    // second on the frame is in its steady state.
    if (presenter_->PresentImage(kUserId, &frame_) != S_OK) return "the first PresentImage failed";
    return nullptr;
  }

  IVMRSurfaceAllocator9* allocator_ = nullptr;
  IVMRImagePresenter9* presenter_ = nullptr;
  VMR9PresentationInfo frame_{};
  const char* const error_;
};

// --- the floors -----------------------------------------------------------------

struct FloorObjects {
  HWND window;
  IDirect3D9* direct3d;
  IDirect3DDevice9* device;
  IDirect3DSurface9* renderTarget;
  IDirect3DVertexBuffer9* vertexBuffer;
  IDirect3DSurface9* frame;
  IDirect3DTexture9* copyTexture;
  IDirect3DTexture9* const* planes;
  IDirect3DPixelShader9* pixelShader;
};

FloorObjects FloorObjectsFor(Path path) {
  const NoopPlatform& noop = Noop();
  IDirect3DDevice9* const device = Copied(path) ? noop.deviceWithoutDynamicTextures : noop.device;
  return FloorObjects{WindowFor(path),  noop.direct3d,      device,
                      noop.backBuffer,  noop.vertexBuffer,  FrameOf(path),
                      noop.copyTexture, noop.planeTextures, noop.pixelShader};
}

// The scene's Render in its steady state (the placement's inputs unchanged, so the
// vertices do not move and the buffer is not locked, and the sampling stays as it
// is): the placement's GetClientRect, Clear, and the scene from BeginScene to
// EndScene. No transform: the vertices are pre-transformed.
inline void FloorScene(const FloorObjects& o, IDirect3DBaseTexture9* texture) {
  RECT client;
  GetClientRect(o.window, &client);
  o.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  o.device->BeginScene();
  o.device->SetTexture(0, texture);
  o.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  o.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  o.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  o.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  o.device->SetStreamSource(0, o.vertexBuffer, 0, 24);
  o.device->SetFVF(0x104);
  o.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  o.device->SetTexture(0, nullptr);
  o.device->EndScene();
}

// One frame's platform calls: PresentImage's (the lock, the host's request lock
// once to read the record, a pending margin's GetClientRect, the monitor test's
// GetAdapterMonitor),
// RenderFrame's (the lock again, GetClientRect, SetRenderTarget, the path's calls
// and the release of what they handed out, Present) and the scene's (FloorScene). The reference that keeps
// the frame for a repaint is taken when a new surface comes, not on every frame.
//
// The lock is the Windows kernel's critical section, a platform interface that
// PresentImage and RenderFrame enter on every frame, so the floor takes it
// (kLocked). Without it, the floor is the Direct3D and window calls alone:
// a second, lower floor, reported beside the first.
template <Path kPath, bool kRequestPending, bool kLocked = true>
inline void FloorFrame(const FloorObjects& o, platform::CriticalSection& lock, platform::CriticalSection& requests) {
  if constexpr (kLocked) lock.Enter();
  // The host's requests, read once under their own small lock.
  if constexpr (kLocked) {
    requests.Enter();
    requests.Leave();
  }
  if constexpr (kRequestPending) {
    RECT requested;
    GetClientRect(o.window, &requested);
  }
  o.direct3d->GetAdapterMonitor(D3DADAPTER_DEFAULT);

  if constexpr (kLocked) lock.Enter();
  RECT client;
  GetClientRect(o.window, &client);
  o.device->SetRenderTarget(0, o.renderTarget);
  if constexpr (kPath == Path::kCopy) {
    IDirect3DSurface9* level;
    o.copyTexture->GetSurfaceLevel(0, &level);
    o.device->StretchRect(o.frame, nullptr, level, nullptr, D3DTEXF_NONE);
    FloorScene(o, o.copyTexture);
    level->Release();
  } else {
    IDirect3DTexture9* texture;
    o.frame->GetContainer(platform::kIidDirect3DTexture9, reinterpret_cast<void**>(&texture));
    FloorScene(o, texture);
    texture->Release();
  }
  o.device->Present(nullptr, nullptr, nullptr, nullptr);
  if constexpr (kLocked) {
    lock.Leave();
    lock.Leave();
  }
}

// What an upright frame blits: the bands it fills (none where the picture covers
// the back buffer), the texels and the pixels of the copy, and its filter.
struct UprightBlit {
  const D3DRECT* bands;
  DWORD bandCount;
  RECT source;
  RECT picture;
  D3DTEXTUREFILTERTYPE filter;
};

// An upright frame blitted onto the back buffer: PresentImage's calls and
// RenderFrame's as above, the scene's GetClientRect for the margin, the fill of
// the bands, the copy, and Present. No texture is asked for, no scene begun.
inline void FloorUprightBlitFrame(const FloorObjects& o, platform::CriticalSection& lock,
                                  platform::CriticalSection& requests, const UprightBlit& blit) {
  lock.Enter();
  requests.Enter();
  requests.Leave();
  o.direct3d->GetAdapterMonitor(D3DADAPTER_DEFAULT);
  lock.Enter();
  RECT client;
  GetClientRect(o.window, &client);
  o.device->SetRenderTarget(0, o.renderTarget);
  RECT margin;
  GetClientRect(o.window, &margin);
  if (blit.bandCount != 0) o.device->Clear(blit.bandCount, blit.bands, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  o.device->StretchRect(o.frame, &blit.source, o.renderTarget, &blit.picture, blit.filter);
  o.device->Present(nullptr, nullptr, nullptr, nullptr);
  lock.Leave();
  lock.Leave();
}

// A YUV frame converted by the library: PresentImage's calls and RenderFrame's as
// above, then the planes' copy (the frame's description, the frame locked for
// reading, each plane texture locked with its contents discarded, and all
// unlocked again; the copy between them is the library's own work, not a
// platform call, so the floor makes none) and one draw of the quad through the
// conversion shader, the picture's own shader bound again after it, and Present.
// The same calls turned and upright.
inline void FloorConvertedFrame(const FloorObjects& o, platform::CriticalSection& lock,
                                platform::CriticalSection& requests) {
  lock.Enter();
  requests.Enter();
  requests.Leave();
  o.direct3d->GetAdapterMonitor(D3DADAPTER_DEFAULT);
  lock.Enter();
  RECT client;
  GetClientRect(o.window, &client);
  o.device->SetRenderTarget(0, o.renderTarget);

  D3DSURFACE_DESC description;
  o.frame->GetDesc(&description);
  D3DLOCKED_RECT frame;
  o.frame->LockRect(&frame, nullptr, D3DLOCK_READONLY);
  D3DLOCKED_RECT planes[3];
  for (int plane = 0; plane < 3; ++plane) o.planes[plane]->LockRect(0, &planes[plane], nullptr, D3DLOCK_DISCARD);
  for (int plane = 2; plane >= 0; --plane) o.planes[plane]->UnlockRect(0);
  o.frame->UnlockRect();

  RECT placed;
  GetClientRect(o.window, &placed);
  o.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  o.device->BeginScene();
  o.device->SetPixelShader(o.pixelShader);
  const float rows[12] = {};
  o.device->SetPixelShaderConstantF(0, rows, 3);
  for (DWORD plane = 0; plane < 3; ++plane) o.device->SetTexture(plane, o.planes[plane]);
  o.device->SetStreamSource(0, o.vertexBuffer, 0, 32);
  o.device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX2);
  o.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  for (DWORD plane = 0; plane < 3; ++plane) o.device->SetTexture(plane, nullptr);
  o.device->SetPixelShader(o.pixelShader);
  o.device->EndScene();
  o.device->Present(nullptr, nullptr, nullptr, nullptr);
  lock.Leave();
  lock.Leave();
}

// The 16:9 picture letterboxed in the 800 x 600 back buffer: 800 x 450 from row 75,
// a band above and below.
constexpr D3DRECT kLetterboxBands[] = {{0, 0, 800, 75}, {0, 525, 800, 600}};
constexpr UprightBlit kLetterboxed{kLetterboxBands, 2, RECT{0, 0, 1280, 720}, RECT{0, 75, 800, 525},
                                   D3DTEXF_LINEAR};
// The frame at the window's own size: unfiltered, no band.
constexpr UprightBlit kOwnSize{nullptr, 0, RECT{0, 0, 800, 600}, RECT{0, 0, 800, 600}, D3DTEXF_NONE};
// Stretched over the whole window: filtered, no band.
constexpr UprightBlit kStretched{nullptr, 0, RECT{0, 0, 1280, 720}, RECT{0, 0, 800, 600}, D3DTEXF_LINEAR};

// The only platform call of a margin request is the host's request lock.
inline void FloorMarginRequest(platform::CriticalSection& requests) {
  requests.Enter();
  requests.Leave();
}

// --- the loops ----------------------------------------------------------------------

// Ours: the calls a renderer and a host make, each answer checked as they would.
bool OursPresent(Session& session) { return session.Present() == S_OK; }
bool OursMarginRequest(Session& session) { return session.RequestMargin() == S_OK; }
// A margin request and the frame that takes it up (the client area unchanged,
// so the frame is drawn at once with the new margin).
bool OursMarginThenPresent(Session& session) { return session.RequestMargin() == S_OK && session.Present() == S_OK; }

// The floors, over the same no-op objects.
struct Floor {
  explicit Floor(Path path) : objects(FloorObjectsFor(path)) {}
  const FloorObjects objects;
  platform::CriticalSection lock;
  platform::CriticalSection requests;
};

template <Path kPath, bool kLocked>
void FloorPresent(Floor& floor) {
  FloorFrame<kPath, false, kLocked>(floor.objects, floor.lock, floor.requests);
}
template <const UprightBlit& kBlit>
void FloorUprightPresent(Floor& floor) {
  FloorUprightBlitFrame(floor.objects, floor.lock, floor.requests, kBlit);
}
void FloorConvertedPresent(Floor& floor) { FloorConvertedFrame(floor.objects, floor.lock, floor.requests); }
void FloorMarginRequestOnly(Floor& floor) { FloorMarginRequest(floor.requests); }
template <bool kLocked>
void FloorMarginThenPresent(Floor& floor) {
  if constexpr (kLocked) FloorMarginRequest(floor.requests);
  FloorFrame<Path::kDirect, true, kLocked>(floor.objects, floor.lock, floor.requests);
}

using OursStep = bool (*)(Session&);
using FloorStep = void (*)(Floor&);

// --- the benchmarks -------------------------------------------------------------

// The step is a template argument, so that neither loop adds a call of its own.
template <OursStep kStep>
void OursBenchmark(benchmark::State& state, Path path) {
  Session session(path);
  if (session.Error() != nullptr) return state.SkipWithError(session.Error());
  for (auto _ : state) {
    if (!kStep(session)) return state.SkipWithError("a call of the presenter failed");
  }
}

template <FloorStep kStep>
void FloorBenchmark(benchmark::State& state, Path path) {
  Floor floor(path);
  for (auto _ : state) kStep(floor);
}

using Benchmark = void (*)(benchmark::State&, Path);

// One figure: ours, its floor and, for frames, the floor without the lock.
struct Figure {
  const char* name;
  Path path;
  OursStep ours;
  FloorStep floor;
  Benchmark oursBenchmark;
  Benchmark floorBenchmark;
  Benchmark floorWithoutLockBenchmark;  // null: no such floor
};

template <OursStep kOurs, FloorStep kFloor>
constexpr Figure MakeFigure(const char* name, Path path, Benchmark floorWithoutLock = nullptr) {
  return Figure{name, path, kOurs, kFloor, OursBenchmark<kOurs>, FloorBenchmark<kFloor>, floorWithoutLock};
}

// The steady-state frames: allocations_per_frame is theirs (kFrameFigures).
constexpr Figure kFigures[] = {
    MakeFigure<OursPresent, FloorPresent<Path::kDirect, true>>(
        "present_direct", Path::kDirect, FloorBenchmark<FloorPresent<Path::kDirect, false>>),
    MakeFigure<OursPresent, FloorPresent<Path::kCopy, true>>("present_copy", Path::kCopy,
                                                             FloorBenchmark<FloorPresent<Path::kCopy, false>>),
    MakeFigure<OursMarginRequest, FloorMarginRequestOnly>("margin_request", Path::kDirect),
    MakeFigure<OursMarginThenPresent, FloorMarginThenPresent<true>>(
        "margin_then_present", Path::kDirect, FloorBenchmark<FloorMarginThenPresent<false>>),
    MakeFigure<OursPresent, FloorUprightPresent<kLetterboxed>>("present_upright_direct", Path::kUprightDirect),
    MakeFigure<OursPresent, FloorUprightPresent<kOwnSize>>("present_upright_copy", Path::kUprightCopy),
    MakeFigure<OursPresent, FloorUprightPresent<kStretched>>("present_stretched_direct", Path::kStretchedDirect),
    MakeFigure<OursPresent, FloorConvertedPresent>("present_converted", Path::kConverted),
    MakeFigure<OursPresent, FloorConvertedPresent>("present_upright_converted", Path::kUprightConverted),
};
constexpr std::size_t kMarginRequestFigure = 2;
constexpr std::size_t kFrameFigures[] = {0, 1, 4, 5, 6, 7, 8};

std::string FloorName(const Figure& figure) { return std::string(figure.name) + "_floor"; }
std::string FloorWithoutLockName(const Figure& figure) { return FloorName(figure) + "_without_lock"; }

void RegisterAll() {
  for (const Figure& figure : kFigures) {
    benchmark::RegisterBenchmark(figure.name, figure.oursBenchmark, figure.path);
    benchmark::RegisterBenchmark(FloorName(figure).c_str(), figure.floorBenchmark, figure.path);
    if (figure.floorWithoutLockBenchmark != nullptr) {
      benchmark::RegisterBenchmark(FloorWithoutLockName(figure).c_str(), figure.floorWithoutLockBenchmark,
                                   figure.path);
    }
  }
}

// --- the call trace -------------------------------------------------------------

// Runs `frames` iterations of ours (after the session's set-up and first frame)
// or of the floor, and nothing else. Kept out of line so that a profile shows it.
[[gnu::noinline]] int Trace(const std::string& name, int frames) {
  for (const Figure& figure : kFigures) {
    if (name == figure.name) {
      Session session(figure.path);
      if (session.Error() != nullptr) {
        std::fprintf(stderr, "%s: %s\n", figure.name, session.Error());
        return 1;
      }
      for (int frame = 0; frame < frames; ++frame) {
        if (!figure.ours(session)) return 1;
      }
      return 0;
    }
    if (name == FloorName(figure)) {
      Floor floor(figure.path);
      for (int frame = 0; frame < frames; ++frame) figure.floor(floor);
      return 0;
    }
  }
  std::fprintf(stderr, "no loop named %s\n", name.c_str());
  return 2;
}

// --- allocations ------------------------------------------------------------------

// Heap allocations per step of ours over kCountedCalls steps, after the
// session's set-up and first frame; -1 when a call failed.
double AllocationsPerStep(const Figure& figure) {
  Session session(figure.path);
  if (session.Error() != nullptr) return -1.0;
  const std::uint64_t before = AllocationCount();
  for (int call = 0; call < kCountedCalls; ++call) {
    if (!figure.ours(session)) return -1.0;
  }
  const std::uint64_t after = AllocationCount();
  return static_cast<double>(after - before) / kCountedCalls;
}

// --- the report ---------------------------------------------------------------------

// The console table as usual, and each benchmark's median CPU time per
// iteration in nanoseconds (or its single run's, without repetitions).
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  explicit FigureReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

  bool Failed(const std::string& name) const { return failed_.count(name) != 0; }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed_[run.run_name.function_name] = true;
        continue;
      }
      const std::string& name = run.run_name.function_name;
      const double nanoseconds = run.GetAdjustedCPUTime() * NanosecondsPer(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = nanoseconds;
      } else {
        singles_[name].push_back(nanoseconds);
      }
    }
  }

  // The median over repetitions; negative when there is none.
  double Nanoseconds(const std::string& name) const {
    if (failed_.count(name) != 0) return -1.0;
    if (const auto found = medians_.find(name); found != medians_.end()) return found->second;
    const auto found = singles_.find(name);
    if (found == singles_.end() || found->second.empty()) return -1.0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
  }

 private:
  static double NanosecondsPer(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1.0;
    }
  }

  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> singles_;
  std::map<std::string, bool> failed_;
};

void PrintCount(const std::string& name, double value) {
  if (value < 0) {
    std::printf("%s=unavailable\n", name.c_str());
  } else {
    std::printf("%s=%g\n", name.c_str(), value);
  }
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--trace") == 0) return Trace(argv[2], std::atoi(argv[3]));

  // Defaults that the command line may override (a later flag wins).
  std::vector<char*> arguments{argv[0]};
  static char repetitions[] = "--benchmark_repetitions=15";
  static char minTime[] = "--benchmark_min_time=0.2";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  for (char* flag : {repetitions, minTime, interleave, aggregates}) arguments.push_back(flag);
  for (int index = 1; index < argc; ++index) arguments.push_back(argv[index]);
  int count = static_cast<int>(arguments.size());

  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 2;
  RegisterAll();
  FigureReporter reporter(isatty(STDOUT_FILENO) != 0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Allocations, counted outside the timed runs over the same steps.
  double allocations[std::size(kFigures)];
  for (std::size_t index = 0; index < std::size(kFigures); ++index) {
    allocations[index] = AllocationsPerStep(kFigures[index]);
  }

  std::fflush(stdout);
  std::printf("\n");
  bool failed = false;
  for (const Figure& figure : kFigures) {
    const std::string name = std::string("micro.") + figure.name;
    const double ours = reporter.Nanoseconds(figure.name);
    const double floor = reporter.Nanoseconds(FloorName(figure));
    // A benchmark left out by --benchmark_filter has no figure; a failed one says so.
    if (reporter.Failed(figure.name) || reporter.Failed(FloorName(figure))) {
      std::printf("%s.ratio_vs_floor=unavailable\n", name.c_str());
      failed = true;
    }
    if (ours > 0) std::printf("%s.ns=%.2f\n", name.c_str(), ours);
    if (floor > 0) std::printf("%s.floor_ns=%.2f\n", name.c_str(), floor);
    if (ours > 0 && floor > 0) std::printf("%s.ratio_vs_floor=%.2f\n", name.c_str(), ours / floor);
    const double bare = reporter.Nanoseconds(FloorWithoutLockName(figure));
    if (bare > 0) std::printf("%s.floor_without_lock_ns=%.2f\n", name.c_str(), bare);
    if (ours > 0 && bare > 0) std::printf("%s.ratio_vs_floor_without_lock=%.2f\n", name.c_str(), ours / bare);
  }
  // Steady-state frames: the frame of any path with no request pending.
  double perFrame = 0.0;
  for (const std::size_t index : kFrameFigures) {
    perFrame = allocations[index] < 0 || perFrame < 0 ? -1.0 : std::max(perFrame, allocations[index]);
  }
  PrintCount("micro.allocations_per_frame", perFrame);
  PrintCount("micro.allocations_per_margin_request", allocations[kMarginRequestFigure]);
  for (std::size_t index = 0; index < std::size(kFigures); ++index) {
    PrintCount(std::string("micro.") + kFigures[index].name + ".allocations_per_call", allocations[index]);
  }
  std::fflush(stdout);
  for (const double value : allocations) failed = failed || value < 0;
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace vexturn::bench

int main(int argc, char** argv) { return vexturn::bench::Main(argc, argv); }
