// The source filter object: state, clock, graph membership, its pin enumerator.
#include "graph/source_filter.h"

#include "graph/single_item_enumerator.h"

#include <cwchar>

namespace play {
namespace {

// {6C1B63A4-39F5-4E86-9A30-7E55D4D0A1C1}: the player's source, registered nowhere.
constexpr CLSID kSourceClassId = {0x6c1b63a4, 0x39f5, 0x4e86, {0x9a, 0x30, 0x7e, 0x55, 0xd4, 0xd0, 0xa1, 0xc1}};

// The pin enumerator hands out the one pin with a reference each.
struct PinItems {
  using Interface = IEnumPins;
  using Held = IPin*;
  using Given = IPin*;
  // The pin forwards its count to the filter, so this reference keeps the whole source alive until
  // the caller releases the pin.
  static IPin* Copy(IPin* pin) {
    pin->AddRef();
    return pin;
  }
};
using PinEnumerator = SingleItemEnumerator<PinItems>;

}  // namespace

// The count starts at one and that reference is the caller's; Release deletes the object when the
// last one goes.
PushSource* PushSource::Create(const SourceSettings& settings) { return new PushSource(settings); }

// The pin gets a reference to a filter still under construction, which works because its
// constructor only stores it.
PushSource::PushSource(const SourceSettings& settings)
    : settings_(settings), type_(settings.width, settings.height, settings.fps), pin_(*this) {
  InitializeCriticalSection(&lock_);
  // Manual reset: once streaming has ended the event stays set for every waiter, until Activate
  // resets it.
  done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

PushSource::~PushSource() {
  // The streaming thread uses the members and sets done_ at its end, so it must be gone before the
  // handle is closed.
  pin_.Deactivate();
  if (done_ != nullptr) CloseHandle(done_);
  DeleteCriticalSection(&lock_);
}

HRESULT PushSource::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IPersist)) ||
      IsEqualIID(riid, __uuidof(IMediaFilter)) || IsEqualIID(riid, __uuidof(IBaseFilter))) {
    *object = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG PushSource::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG PushSource::Release() {
  const long left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT PushSource::GetClassID(CLSID* classId) {
  if (classId == nullptr) return E_POINTER;
  *classId = kSourceClassId;
  return S_OK;
}

HRESULT PushSource::Stop() {
  EnterCriticalSection(&lock_);
  state_ = State_Stopped;
  LeaveCriticalSection(&lock_);
  // Outside the lock: the streaming thread may need it to finish.
  pin_.Deactivate();
  return S_OK;
}

HRESULT PushSource::Pause() {
  EnterCriticalSection(&lock_);
  HRESULT hr = S_OK;
  // Only leaving the stopped state starts the thread. From running, just the state changes, and an
  // unconnected pin lets the filter change state without streaming.
  if (state_ == State_Stopped && pin_.IsConnected()) hr = pin_.Activate();
  if (SUCCEEDED(hr)) state_ = State_Paused;
  LeaveCriticalSection(&lock_);
  return hr;
}

HRESULT PushSource::Run(REFERENCE_TIME start) {
  EnterCriticalSection(&lock_);
  HRESULT hr = S_OK;
  // Covers a Run straight from stopped; after a Pause the thread exists already. If activation
  // fails, state and start time stay as they were.
  if (state_ == State_Stopped && pin_.IsConnected()) hr = pin_.Activate();
  if (SUCCEEDED(hr)) {
    start_ = start;
    state_ = State_Running;
  }
  LeaveCriticalSection(&lock_);
  return hr;
}

HRESULT PushSource::GetState(DWORD /*timeoutMs*/, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  EnterCriticalSection(&lock_);
  *state = state_;
  LeaveCriticalSection(&lock_);
  return S_OK;
}

HRESULT PushSource::SetSyncSource(IReferenceClock* clock) {
  EnterCriticalSection(&lock_);
  clock_ = ComRef<IReferenceClock>::Retain(clock);
  LeaveCriticalSection(&lock_);
  return S_OK;
}

HRESULT PushSource::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  EnterCriticalSection(&lock_);
  *clock = clock_.Get();
  // The caller gets a reference of its own, taken under the lock so that SetSyncSource cannot swap
  // the clock in between.
  if (*clock != nullptr) (*clock)->AddRef();
  LeaveCriticalSection(&lock_);
  return S_OK;
}

HRESULT PushSource::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  *pins = new PinEnumerator(this, &pin_, 0);
  return S_OK;
}

HRESULT PushSource::FindPin(LPCWSTR id, IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = nullptr;
  if (id == nullptr) return E_POINTER;
  // Must stay equal to the name that the pin's QueryId returns, or a saved id would no longer find
  // the pin.
  if (std::wcscmp(id, L"Out") != 0) return VFW_E_NOT_FOUND;
  *pin = &pin_;
  pin_.AddRef();
  return S_OK;
}

HRESULT PushSource::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  EnterCriticalSection(&lock_);
  std::wcsncpy(info->achName, name_, MAX_FILTER_NAME - 1);
  info->achName[MAX_FILTER_NAME - 1] = 0;
  info->pGraph = graph_;
  // The caller releases this reference, unlike graph_ itself, which is held uncounted.
  if (graph_ != nullptr) graph_->AddRef();
  LeaveCriticalSection(&lock_);
  return S_OK;
}

HRESULT PushSource::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  EnterCriticalSection(&lock_);
  // The graph holds its filters, so counting it here would make a cycle. A null graph means the
  // filter is leaving.
  graph_ = graph;
  name_[0] = 0;
  if (name != nullptr) {
    std::wcsncpy(name_, name, 127);
    // wcsncpy writes no terminator when the name fills all 127 places.
    name_[127] = 0;
  }
  LeaveCriticalSection(&lock_);
  return S_OK;
}

HRESULT PushSource::QueryVendorInfo(LPWSTR* info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

}  // namespace play
