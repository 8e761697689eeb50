// The player's push source: a minimal DirectShow filter (no base-class library)
// with one output pin that delivers uncompressed RGB32 frames of the test pattern,
// unthrottled or time-stamped at a frame rate, from a streaming thread of its own.
#pragma once

#include "common/windows_headers.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/com_ref.h"
#include "graph/frame_gate.h"
#include "graph/media_type.h"
#include "timing/frame_timer.h"

namespace play {

struct SourceSettings {
  int width = 640;
  int height = 480;
  double fps = 0.0;  // 0: no time stamps
  int frames = 30;
  FrameGate* gate = nullptr;  // may be null
  FrameTimer* timer = nullptr;  // may be null; told of every frame the renderer took
  int timerWindow = 0;          // the window whose frames these are, for the timer
};

class PushSource;

class SourcePin final : public IPin {
 public:
  explicit SourcePin(PushSource& filter);

  // IUnknown: the filter's count
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // For the filter.
  bool IsConnected() const { return static_cast<bool>(connected_); }
  HRESULT Activate();    // Stopped -> Paused: commit the allocator, start streaming
  void Deactivate();     // -> Stopped: stop streaming, decommit

 private:
  HRESULT NegotiateAllocator();
  static DWORD WINAPI StreamThread(void* self);
  void Stream();
  HRESULT DeliverFrame(int index);

  PushSource& filter_;
  ComRef<IPin> connected_;
  ComRef<IMemInputPin> input_;
  ComRef<IMemAllocator> allocator_;
  HANDLE thread_ = nullptr;
  HANDLE stopEvent_ = nullptr;
  long strideBytes_ = 0;
  int segmentStart_ = 0;  // the first frame since the last start of streaming
  bool bottomUp_ = true;
  std::vector<std::uint8_t> pattern_;  // one frame in the layout last asked for
  bool patternBottomUp_ = true;
};

class PushSource final : public IBaseFilter {
 public:
  static PushSource* Create(const SourceSettings& settings);  // one reference

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
  // IMediaFilter
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

  IPin* OutputPin() { return &pin_; }
  // Set when the last frame has been delivered (or streaming ended otherwise).
  HANDLE DoneEvent() const { return done_; }
  int FramesDelivered() const { return delivered_; }

 private:
  friend class SourcePin;
  explicit PushSource(const SourceSettings& settings);
  ~PushSource();

  std::atomic<long> refs_{1};
  CRITICAL_SECTION lock_;
  const SourceSettings settings_;
  VideoType type_;
  SourcePin pin_;
  FILTER_STATE state_ = State_Stopped;
  REFERENCE_TIME start_ = 0;
  ComRef<IReferenceClock> clock_;
  IFilterGraph* graph_ = nullptr;  // not counted, as DirectShow's rules say
  wchar_t name_[128] = {};
  HANDLE done_ = nullptr;
  std::atomic<int> delivered_{0};
};

}  // namespace play
