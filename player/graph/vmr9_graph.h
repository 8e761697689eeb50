// A DirectShow filter graph with the system's Video Mixing Renderer 9 in
// renderless (or windowless) mode, fed by the player's own source filter or built
// by the system's graph builder from a file (file_graph.h).
#pragma once

#include "common/windows_headers.h"

#include "common/com_ref.h"

namespace play {

class Vmr9Graph {
 public:
  Vmr9Graph() = default;
  Vmr9Graph(const Vmr9Graph&) = delete;
  Vmr9Graph& operator=(const Vmr9Graph&) = delete;
  ~Vmr9Graph() { TearDown(); }

  // The graph and the renderer, in renderless mode (before any presenter is attached).
  HRESULT Create();
  // The graph and the renderer in windowless mode: the renderer's own presenter
  // draws into `window`, keeping the picture's aspect ratio.
  HRESULT CreateWindowless(HWND window);
  // Windowless mode: the whole video shown over the whole client area, letterboxed;
  // with `source`, that part of the video stretched over it, its aspect not kept.
  HRESULT FitVideoToWindow(HWND window, const RECT* source);
  // The renderer object, for LoadVexturn.
  IBaseFilter* Renderer() const { return renderer_.Get(); }
  // The graph itself, for the graph builder's own calls.
  IGraphBuilder* Builder() const { return graph_.Get(); }
  // Adds the source and connects its output pin to the renderer's input pin.
  HRESULT Connect(IBaseFilter* source, IPin* output);
  // Without a clock the renderer shows every frame as it arrives.
  HRESULT Run(bool withClock);
  // The graph's event handle, signalled while events are waiting.
  HANDLE EventHandle() const { return eventHandle_; }
  // Takes the waiting events; true once EC_COMPLETE was among them.
  bool TakeEvents();
  // After TakeEvents: whether a filter gave up on the stream (EC_ERRORABORT, EC_USERABORT)
  // and with which HRESULT.
  bool Aborted() const { return aborted_; }
  HRESULT AbortResult() const { return abortResult_; }
  // Asks the renderer not to show a video window of its own, where it lets us.
  void HideRendererWindow();
  HRESULT Stop();
  // The host's actions on a running graph: Pause, Resume (Run again, the clock as it
  // was), and a seek back to the start through the graph's IMediaSeeking.
  HRESULT Pause();
  HRESULT Resume();
  HRESULT SeekToStart();
  // Stops the graph, removes every filter (the graph builder's too) and lets go of everything.
  void TearDown();

 private:
  HRESULT CreateGraph(VMR9Mode mode);

  ComRef<IGraphBuilder> graph_;
  ComRef<IBaseFilter> renderer_;
  ComRef<IBaseFilter> source_;
  ComRef<IMediaControl> control_;
  ComRef<IMediaEvent> events_;
  ComRef<IVMRWindowlessControl9> windowless_;
  HANDLE eventHandle_ = nullptr;
  bool completed_ = false;
  bool aborted_ = false;
  HRESULT abortResult_ = S_OK;
};

}  // namespace play
