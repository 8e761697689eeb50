// The source's output pin: connection, allocator negotiation, and the streaming
// thread that delivers the frames.

#include <cstring>
#include <cwchar>

#include "common/log.h"
#include "graph/single_item_enumerator.h"
#include "graph/source_filter.h"
#include "graph/test_pattern.h"

namespace play {
namespace {

// Connects the source to a renderer and pushes frames to it from a thread. Connect offers the
// filter's single type and then settles on an allocator; the filter's Pause or Run calls Activate,
// which commits that allocator and starts the thread. For each frame the thread takes a buffer,
// copies the picture in and hands it to the renderer's input. Connection changes happen under the
// filter's lock and only while stopped, because the thread uses the connection pointers without
// locking. Deactivate ends the thread and waits for it.
constexpr wchar_t kPinName[] = L"Out";

// The type enumerator hands out copies of the one media type, which the caller frees.
struct TypeItems {
  using Interface = IEnumMediaTypes;
  using Held = const AM_MEDIA_TYPE*;
  using Given = AM_MEDIA_TYPE*;
  // A null copy ends the enumerator's Next early, which then reports S_FALSE.
  static AM_MEDIA_TYPE* Copy(const AM_MEDIA_TYPE* type) { return CreateMediaTypeCopy(*type); }
};
using TypeEnumerator = SingleItemEnumerator<TypeItems>;

// Holds the filter's lock for a scope, so that early returns release it too. A critical section
// can be entered again by its owner, so a renderer that calls back on the same thread during
// Connect does not deadlock.
class Lock {
 public:
  explicit Lock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~Lock() { LeaveCriticalSection(&section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

}  // namespace

SourcePin::SourcePin(PushSource& filter) : filter_(filter) {}

HRESULT SourcePin::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IPin))) {
    *object = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The pin is a member of the filter and has no lifetime of its own, so both share one count.
ULONG SourcePin::AddRef() { return filter_.AddRef(); }
ULONG SourcePin::Release() { return filter_.Release(); }

// A caller's type, perhaps partial, serves only as a filter; what the renderer is offered is the
// source's complete type.
HRESULT SourcePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (receivePin == nullptr) return E_POINTER;
  Lock lock(filter_.lock_);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (filter_.state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  if (type != nullptr && !filter_.type_.Accepts(*type)) return VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = receivePin->ReceiveConnection(this, &filter_.type_.Type());
  if (Verbose()) Log("source: ReceiveConnection -> %s", HexResult(hr).c_str());
  if (FAILED(hr)) return hr;
  // Set before the negotiation, which queries this pin for its IMemInputPin.
  connected_ = ComRef<IPin>::Retain(receivePin);
  hr = NegotiateAllocator();
  if (FAILED(hr)) {
    Log("source: no allocator agreed with the renderer's pin: %s", HexResult(hr).c_str());
    // The renderer has already accepted, so both sides must be undone or it would stay connected
    // to a pin that is not.
    receivePin->Disconnect();
    connected_.Reset();
    input_.Reset();
    allocator_.Reset();
  }
  return hr;
}

HRESULT SourcePin::NegotiateAllocator() {
  HRESULT hr = connected_.As(input_);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES wanted{};
  input_->GetAllocatorRequirements(&wanted);  // E_NOTIMPL leaves it zero
  hr = input_->GetAllocator(allocator_.Put());
  if (FAILED(hr)) {
    // The renderer's pin offers no allocator of its own, so the standard memory allocator is used.
    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IMemAllocator),
                          allocator_.PutVoid());
    if (FAILED(hr)) return hr;
  }
  ALLOCATOR_PROPERTIES asked{};
  // At least two buffers, so that one can be filled while the renderer holds the other: a wish for
  // 1 becomes 2, a wish for 5 stays 5.
  asked.cBuffers = wanted.cBuffers > 2 ? wanted.cBuffers : 2;
  asked.cbBuffer = filter_.type_.FrameBytes();
  asked.cbAlign = wanted.cbAlign > 1 ? wanted.cbAlign : 1;
  asked.cbPrefix = wanted.cbPrefix;
  ALLOCATOR_PROPERTIES actual{};
  hr = allocator_->SetProperties(&asked, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked; a whole frame must fit, 1228800
  // bytes at 640x480.
  if (actual.cbBuffer < asked.cbBuffer) return E_FAIL;
  hr = input_->NotifyAllocator(allocator_.Get(), FALSE);
  // Back to the offered layout, so that a stride requested during an earlier connection does not
  // carry over.
  strideBytes_ = static_cast<long>(filter_.type_.Width()) * 4;
  bottomUp_ = true;
  return hr;
}

// An output pin starts connections itself and never receives one.
HRESULT SourcePin::ReceiveConnection(IPin* /*connector*/, const AM_MEDIA_TYPE* /*type*/) { return E_UNEXPECTED; }

// Refused unless stopped, since the streaming thread reads the pointers dropped here. S_FALSE
// tells that there was nothing to disconnect.
HRESULT SourcePin::Disconnect() {
  Lock lock(filter_.lock_);
  if (filter_.state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!connected_) return S_FALSE;
  connected_.Reset();
  input_.Reset();
  allocator_.Reset();
  return S_OK;
}

HRESULT SourcePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  Lock lock(filter_.lock_);
  *pin = connected_.Get();
  if (*pin == nullptr) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

HRESULT SourcePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  Lock lock(filter_.lock_);
  if (!connected_) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(*type, filter_.type_.Type());
}

HRESULT SourcePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = &filter_;
  // The caller owes a Release for the filter pointer in the result.
  filter_.AddRef();
  info->dir = PINDIR_OUTPUT;
  std::wcsncpy(info->achName, kPinName, MAX_PIN_NAME);
  return S_OK;
}

HRESULT SourcePin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = PINDIR_OUTPUT;
  return S_OK;
}

HRESULT SourcePin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kPinName));
  if (*id == nullptr) return E_OUTOFMEMORY;
  // Fits exactly, as sizeof the array counted the terminator too. The caller frees the string with
  // CoTaskMemFree.
  std::wcscpy(*id, kPinName);
  return S_OK;
}

HRESULT SourcePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  return filter_.type_.Accepts(*type) ? S_OK : S_FALSE;
}

// The enumerator keeps a bare pointer to the type inside the filter, so it is given the filter to
// hold as well.
HRESULT SourcePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  *types = new TypeEnumerator(&filter_, &filter_.type_.Type(), 0);
  return S_OK;
}

HRESULT SourcePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) { return E_NOTIMPL; }
HRESULT SourcePin::EndOfStream() { return E_UNEXPECTED; }
HRESULT SourcePin::BeginFlush() { return E_UNEXPECTED; }
HRESULT SourcePin::EndFlush() { return E_UNEXPECTED; }
HRESULT SourcePin::NewSegment(REFERENCE_TIME /*start*/, REFERENCE_TIME /*stop*/, double /*rate*/) { return S_OK; }

// ---- streaming ----

HRESULT SourcePin::Activate() {
  // Already streaming; a second thread would share the same state.
  if (thread_ != nullptr) return S_OK;
  const HRESULT hr = allocator_->Commit();
  if (FAILED(hr)) return hr;
  // Manual reset, because the loop, the gate and the error check may each look at it after one
  // stop request.
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Reset before the thread starts: a short run could finish at once, and its signal would be
  // wiped by a later reset.
  ResetEvent(filter_.done_);
  thread_ = CreateThread(nullptr, 0, StreamThread, this, 0, nullptr);
  return thread_ != nullptr ? S_OK : E_FAIL;
}

void SourcePin::Deactivate() {
  if (thread_ == nullptr) return;
  // Set before the decommit, so that a GetBuffer failing because of it is recognised as a stop and
  // not logged as an error.
  SetEvent(stopEvent_);
  if (allocator_) allocator_->Decommit();  // wakes a GetBuffer that waits
  // The handles and the allocator are in use until the thread returns. Calling this from the
  // streaming thread would wait forever.
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(stopEvent_);
  thread_ = nullptr;
  stopEvent_ = nullptr;
}

DWORD WINAPI SourcePin::StreamThread(void* self) {
  // COM is set up per thread, and this thread calls the renderer's interfaces.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  static_cast<SourcePin*>(self)->Stream();
  CoUninitialize();
  return 0;
}

void SourcePin::Stream() {
  const SourceSettings& settings = filter_.settings_;
  // The largest time value as the stop position means that the segment has no set end.
  connected_->NewSegment(0, 0x7FFFFFFFFFFFFFFFll, 1.0);
  // Stopped and run again, the source goes on from the first frame it has not
  // delivered, as a file goes on from its position; the new segment's times start at 0.
  segmentStart_ = filter_.delivered_;
  int index = segmentStart_;
  for (; index < settings.frames; ++index) {
    if (WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0) break;
    // The gate gets the stop event so that a wait inside it can end; false leaves the loop.
    if (settings.gate != nullptr && !settings.gate->BeforeFrame(index, stopEvent_)) break;
    const HRESULT hr = DeliverFrame(index);
    // S_FALSE counts too: the renderer wants no more samples. That is no error, so only failures
    // are logged.
    if (hr != S_OK) {
      if (FAILED(hr) && WaitForSingleObject(stopEvent_, 0) != WAIT_OBJECT_0) {
        Log("source: frame %d not delivered: %s", index, HexResult(hr).c_str());
      }
      break;
    }
    // Advanced only after the renderer took the frame. Stopped while frame 10 is being delivered,
    // the count is still 10, and the next start sends frame 10 again.
    filter_.delivered_ = index + 1;
    if (settings.timer != nullptr) settings.timer->FrameTaken(settings.timerWindow, index);
  }
  // Every break leaves index below the frame count, so an interrupted run sends no end of stream.
  if (index == settings.frames) connected_->EndOfStream();
  SetEvent(filter_.done_);
}

HRESULT SourcePin::DeliverFrame(int index) {
  const SourceSettings& settings = filter_.settings_;
  ComRef<IMediaSample> sample;
  // Waits while the renderer holds all buffers, which is what paces an unthrottled source.
  HRESULT hr = allocator_->GetBuffer(sample.Put(), nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;

  // A renderer may ask for another layout (a stride of its own) through the sample.
  AM_MEDIA_TYPE* changed = nullptr;
  // S_OK comes only with a sample whose type changed, so the layout is kept in members for the
  // frames after it.
  if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
    if (IsEqualGUID(changed->formattype, FORMAT_VideoInfo) && changed->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto* const header = reinterpret_cast<const VIDEOINFOHEADER*>(changed->pbFormat);
      const LONG width = header->bmiHeader.biWidth;
      // The width carries the stride: for a 640 pixel picture, a requested 704 gives 2816 bytes a
      // row. A smaller width could not hold a row and leaves the stride alone.
      if (width >= settings.width) strideBytes_ = width * 4;
      bottomUp_ = header->bmiHeader.biHeight > 0;
      if (Verbose()) Log("source: renderer asks for stride %ld, %s", strideBytes_, bottomUp_ ? "bottom-up" : "top-down");
    }
    DeleteMediaType(changed);
  }

  BYTE* bits = nullptr;
  hr = sample->GetPointer(&bits);
  if (FAILED(hr)) return hr;
  const long bytes = strideBytes_ * settings.height;
  // The wider stride may need more than the allocator granted.
  if (sample->GetSize() < bytes) return E_FAIL;
  // The picture never changes: drawn once for the layout the renderer asks for,
  // then copied, so that the source costs a copy a frame and not a drawing.
  if (pattern_.size() != static_cast<std::size_t>(bytes) || patternBottomUp_ != bottomUp_) {
    // Zeroing also clears the padding between the picture's width and the stride.
    pattern_.assign(static_cast<std::size_t>(bytes), 0);
    FillRgb32(pattern_.data(), settings.width, settings.height, strideBytes_,
              bottomUp_ ? RowOrder::BottomUp : RowOrder::TopDown);
    patternBottomUp_ = bottomUp_;
  }
  std::memcpy(bits, pattern_.data(), pattern_.size());
  sample->SetActualDataLength(bytes);
  if (settings.fps > 0.0) {
    const int inSegment = index - segmentStart_;
    // Computed from the index rather than summed, so rounding does not build up: at 30 fps the
    // frames start at 0, 333333, 666666 and 1000000. Each end equals the next start.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(inSegment * 10000000.0 / settings.fps);
    REFERENCE_TIME end = static_cast<REFERENCE_TIME>((inSegment + 1) * 10000000.0 / settings.fps);
    sample->SetTime(&start, &end);
  } else {
    // Samples are reused, so old times are removed; without any, the renderer shows a frame on
    // arrival.
    sample->SetTime(nullptr, nullptr);
  }
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(index == segmentStart_ ? TRUE : FALSE);
  return input_->Receive(sample.Get());
}

}  // namespace play
