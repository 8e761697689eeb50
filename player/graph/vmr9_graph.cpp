// Building, running and tearing down the graph with the system's VMR-9.
#include "graph/vmr9_graph.h"

#include <vector>

#include "common/log.h"

namespace play {
namespace {

// Hands back the first input pin that is not connected, with a reference the caller must release.
// On failure `*pin` is not written.
HRESULT FindInputPin(IBaseFilter* filter, IPin** pin) {
  ComRef<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(pins.Put());
  if (FAILED(hr)) return hr;
  for (;;) {
    ComRef<IPin> candidate;
    // S_FALSE marks the end of the pins; a failing enumerator is reported as not found too.
    if (pins->Next(1, candidate.Put(), nullptr) != S_OK) return VFW_E_NOT_FOUND;
    // Starts as output so that a pin whose direction cannot be read is passed over.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    candidate->QueryDirection(&direction);
    ComRef<IPin> connectedTo;
    const bool free = candidate->ConnectedTo(connectedTo.Put()) == VFW_E_NOT_CONNECTED;
    if (direction == PINDIR_INPUT && free) {
      *pin = candidate.Detach();
      return S_OK;
    }
  }
}

// Removing a filter disconnects it, so that no filter keeps another alive.
void RemoveAllFilters(IGraphBuilder* graph) {
  ComRef<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(filters.Put()))) return;
  // The filters are gathered before any is removed: a removal changes the graph's list and puts a
  // live enumerator out of step with it.
  std::vector<ComRef<IBaseFilter>> found;
  for (;;) {
    ComRef<IBaseFilter> filter;
    if (filters->Next(1, filter.Put(), nullptr) != S_OK) break;
    found.push_back(filter);
  }
  for (const auto& filter : found) graph->RemoveFilter(filter.Get());
}

}  // namespace

HRESULT Vmr9Graph::Create() { return CreateGraph(VMR9Mode_Renderless); }

HRESULT Vmr9Graph::CreateWindowless(HWND window) {
  HRESULT hr = CreateGraph(VMR9Mode_Windowless);
  if (FAILED(hr)) return hr;
  // The renderer offers its windowless control only once it is in windowless mode, so this query
  // has to follow CreateGraph.
  hr = renderer_.As(windowless_);
  if (SUCCEEDED(hr)) hr = windowless_->SetVideoClippingWindow(window);
  if (FAILED(hr)) {
    Log("graph: the renderer takes no clipping window: %s", HexResult(hr).c_str());
    return hr;
  }
  // Letterboxing is optional: a refusal is logged and the graph still counts as created.
  hr = windowless_->SetAspectRatioMode(VMR9ARMode_LetterBox);
  if (FAILED(hr)) Log("graph: the renderer does not letterbox: %s", HexResult(hr).c_str());
  return S_OK;
}

HRESULT Vmr9Graph::FitVideoToWindow(HWND window, const RECT* source) {
  if (!windowless_) return E_UNEXPECTED;
  RECT client{};
  GetClientRect(window, &client);
  if (source != nullptr) {
    const HRESULT hr = windowless_->SetAspectRatioMode(VMR9ARMode_None);
    if (FAILED(hr)) {
      Log("graph: the renderer does not stretch: %s", HexResult(hr).c_str());
      return hr;
    }
  }
  const HRESULT hr = windowless_->SetVideoPosition(source, &client);
  if (FAILED(hr)) Log("graph: the renderer refuses the video position: %s", HexResult(hr).c_str());
  return hr;
}

HRESULT Vmr9Graph::CreateGraph(VMR9Mode mode) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IGraphBuilder),
                                graph_.PutVoid());
  if (FAILED(hr)) {
    Log("graph: no filter graph manager: %s", HexResult(hr).c_str());
    return hr;
  }
  hr = CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IBaseFilter),
                        renderer_.PutVoid());
  if (FAILED(hr)) {
    Log("graph: no Video Mixing Renderer 9: %s", HexResult(hr).c_str());
    return hr;
  }
  // The renderer joins the graph and gets its mode while its pins are still unconnected; VMR-9
  // does not take a change of mode after a connection.
  hr = graph_->AddFilter(renderer_.Get(), L"Video Mixing Renderer 9");
  if (FAILED(hr)) return hr;
  ComRef<IVMRFilterConfig9> config;
  hr = renderer_.As(config);
  if (SUCCEEDED(hr)) hr = config->SetRenderingMode(mode);
  if (FAILED(hr)) {
    Log("graph: the renderer refuses %s mode: %s", mode == VMR9Mode_Windowless ? "windowless" : "renderless",
        HexResult(hr).c_str());
    return hr;
  }
  hr = graph_.As(control_);
  if (SUCCEEDED(hr)) hr = graph_->QueryInterface(IID_IMediaEvent, events_.PutVoid());
  // The handle belongs to the graph, which closes it itself. It is only borrowed here and must not
  // be passed to CloseHandle.
  if (SUCCEEDED(hr)) hr = events_->GetEventHandle(reinterpret_cast<OAEVENT*>(&eventHandle_));
  return hr;
}

HRESULT Vmr9Graph::Connect(IBaseFilter* source, IPin* output) {
  HRESULT hr = graph_->AddFilter(source, L"vexturn-play source");
  if (FAILED(hr)) return hr;
  source_ = ComRef<IBaseFilter>::Retain(source);
  ComRef<IPin> input;
  hr = FindInputPin(renderer_.Get(), input.Put());
  if (FAILED(hr)) {
    Log("graph: the renderer has no free input pin: %s", HexResult(hr).c_str());
    return hr;
  }
  // A direct connection puts no converter or decoder in between. With no media type given, the two
  // pins must agree on one themselves, or this fails.
  hr = graph_->ConnectDirect(output, input.Get(), nullptr);
  if (FAILED(hr)) Log("graph: the source does not connect to the renderer: %s", HexResult(hr).c_str());
  return hr;
}

HRESULT Vmr9Graph::Run(bool withClock) {
  if (!withClock) {
    ComRef<IMediaFilter> filter;
    // The clock can be taken away only while the graph is stopped, hence before Run.
    if (SUCCEEDED(graph_.As(filter))) filter->SetSyncSource(nullptr);
  }
  const HRESULT hr = control_->Run();
  if (FAILED(hr)) Log("graph: Run failed: %s", HexResult(hr).c_str());
  return hr;
}

// The answer is sticky: once EC_COMPLETE has been seen, later calls return true even with no new
// events, and also after TearDown has released events_.
bool Vmr9Graph::TakeEvents() {
  if (!events_) return completed_;
  long code = 0;
  LONG_PTR first = 0;
  LONG_PTR second = 0;
  // A timeout of 0 drains what is queued without waiting, so the calling thread is not held up.
  while (events_->GetEvent(&code, &first, &second, 0) == S_OK) {
    if (code == EC_COMPLETE) completed_ = true;
    if (code == EC_ERRORABORT || code == EC_USERABORT) {
      // The first abort decides the result and later ones are only logged. EC_ERRORABORT carries
      // its HRESULT in the first parameter; EC_USERABORT has none, so E_ABORT stands in.
      if (!aborted_) abortResult_ = code == EC_ERRORABORT ? static_cast<HRESULT>(first) : E_ABORT;
      aborted_ = true;
      Log("graph: event 0x%lX (0x%lX)", static_cast<unsigned long>(code), static_cast<unsigned long>(first));
    } else if (Verbose()) {
      Log("graph: event 0x%lX", static_cast<unsigned long>(code));
    }
    // Some events carry strings or references in their parameters, so these are freed only after
    // the last use above.
    events_->FreeEventParams(code, first, second);
  }
  return completed_;
}

void Vmr9Graph::HideRendererWindow() {
  ComRef<IVideoWindow> window;
  HRESULT hr = graph_ ? graph_->QueryInterface(IID_IVideoWindow, window.PutVoid()) : E_NOINTERFACE;
  if (FAILED(hr)) return;
  // AutoShow goes off first, or the renderer would show its window again when the graph runs.
  const HRESULT autoShow = window->put_AutoShow(OAFALSE);
  const HRESULT visible = window->put_Visible(OAFALSE);
  if (Verbose()) Log("graph: IVideoWindow AutoShow off %s, hidden %s", HexResult(autoShow).c_str(), HexResult(visible).c_str());
}

HRESULT Vmr9Graph::Stop() { return control_ ? control_->Stop() : E_UNEXPECTED; }

HRESULT Vmr9Graph::Pause() { return control_ ? control_->Pause() : E_UNEXPECTED; }

HRESULT Vmr9Graph::Resume() { return control_ ? control_->Run() : E_UNEXPECTED; }

HRESULT Vmr9Graph::SeekToStart() {
  ComRef<IMediaSeeking> seeking;
  HRESULT hr = graph_ ? graph_.As(seeking) : E_UNEXPECTED;
  if (FAILED(hr)) return hr;
  LONGLONG start = 0;
  // Only the current position moves, to time 0; the stop position stays as it was.
  return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// May be called repeatedly or on a graph never created, as the destructor relies on. The graph
// stops before its filters go, and the filters leave before the references are dropped. The
// completed and aborted results survive for the caller to read.
void Vmr9Graph::TearDown() {
  Stop();
  if (graph_) RemoveAllFilters(graph_.Get());
  eventHandle_ = nullptr;
  windowless_.Reset();
  events_.Reset();
  control_.Reset();
  source_.Reset();
  renderer_.Reset();
  graph_.Reset();
}

}  // namespace play
