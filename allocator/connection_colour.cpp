// The renderer's filter, its first connected input pin, the pin's media type.
#include "allocator/connection_colour.h"

#include "allocator/allocation_size.h"
#include "platform/com_ptr.h"

namespace vexturn::allocator {

namespace {

using platform::ComPtr;

// A renderer has at most 16 input streams; an enumerator that never ends is
// not followed further.
constexpr int kMostPins = 16;

// A reference a call handed out, owned from here on.
template <class T>
ComPtr<T> Adopt(T* raw) noexcept {
  ComPtr<T> held;
  *held.ReleaseAndGetAddressOf() = raw;
  return held;
}

// A pin's connection type: its format block and object are the caller's to free
// once the pin has filled them in, and only then.
class ConnectionType {
 public:
  ConnectionType() noexcept = default;
  ~ConnectionType() {
    if (!filled_) return;
    if (type_.pbFormat != nullptr) CoTaskMemFree(type_.pbFormat);
    if (type_.pUnk != nullptr) type_.pUnk->Release();
  }
  ConnectionType(const ConnectionType&) = delete;
  ConnectionType& operator=(const ConnectionType&) = delete;

  HRESULT ReadFrom(IPin& pin) noexcept {
    const HRESULT hr = pin.ConnectionMediaType(&type_);
    filled_ = SUCCEEDED(hr);
    return hr;
  }
  const AM_MEDIA_TYPE& Type() const noexcept { return type_; }

 private:
  AM_MEDIA_TYPE type_{};
  bool filled_ = false;
};

// The next pin, or nothing at the end of the list or on a failure.
ComPtr<IPin> NextPin(IEnumPins& pins) noexcept {
  IPin* raw = nullptr;
  ULONG fetched = 0;
  const HRESULT hr = pins.Next(1, &raw, &fetched);
  if (FAILED(hr)) return {};
  ComPtr<IPin> pin = Adopt(raw);
  if (hr != S_OK || fetched != 1) return {};
  return pin;
}

bool IsInputPin(IPin& pin) noexcept {
  PIN_DIRECTION direction = PINDIR_OUTPUT;
  return SUCCEEDED(pin.QueryDirection(&direction)) && direction == PINDIR_INPUT;
}

}  // namespace

FormatColour ReadConnectionColour(IUnknown* renderer) noexcept {
  if (renderer == nullptr) return {};
  ComPtr<IBaseFilter> filter;
  if (FAILED(platform::QueryFor(renderer, platform::kIidBaseFilter, filter)) || !filter) return {};
  IEnumPins* rawPins = nullptr;
  if (FAILED(filter->EnumPins(&rawPins))) return {};
  const ComPtr<IEnumPins> pins = Adopt(rawPins);
  if (!pins) return {};
  // The first input pin that is connected: an unconnected one has nothing to say.
  for (int looked = 0; looked < kMostPins; ++looked) {
    const ComPtr<IPin> pin = NextPin(*pins.Get());
    if (!pin) return {};
    if (!IsInputPin(*pin.Get())) continue;
    ConnectionType connection;
    if (FAILED(connection.ReadFrom(*pin.Get()))) continue;
    const AM_MEDIA_TYPE& type = connection.Type();
    return ParseFormatColour(type.formattype, type.pbFormat, type.cbFormat);
  }
  return {};
}

SIZE NativeVideoSize(const VMR9AllocationInfo& allocation) noexcept {
  if (allocation.szNativeSize.cx > 0 && allocation.szNativeSize.cy > 0) return allocation.szNativeSize;
  return AllocatedVideoSize(allocation);
}

scene::ColourHints AllocationColourHints(IUnknown* renderer, const VMR9AllocationInfo& allocation) noexcept {
  const FormatColour colour = ReadConnectionColour(renderer);
  return {colour.matrix, colour.range, NativeVideoSize(allocation)};
}

}  // namespace vexturn::allocator
