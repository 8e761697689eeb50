// Building the graph for a video file with the system's graph builder, and what its
// failures mean for the person who named the file.
#include "graph/file_graph.h"

#include "common/com_ref.h"
#include "common/log.h"

namespace play {
namespace {

// What RenderFile's failures mean for the person who named the file.
const char* FailureText(HRESULT hr) {
  switch (hr) {
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND):
    case VFW_E_NOT_FOUND:
      return "no such file";
    case HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED):
      return "the file cannot be read";
    case VFW_E_UNKNOWN_FILE_TYPE:
    case VFW_E_INVALID_FILE_FORMAT:
    case VFW_E_UNSUPPORTED_STREAM:
    case VFW_E_CANNOT_RENDER:
    case VFW_E_CANNOT_CONNECT:
    case VFW_E_NO_ACCEPTABLE_TYPES:
    case VFW_E_TYPE_NOT_ACCEPTED:
      return "nothing on this system can read or decode it";
    default:
      return "the system's graph builder cannot play it";
  }
}

std::wstring Widen(const std::string& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

// Whether the renderer's (first) input pin is connected to anything.
bool InputConnected(IBaseFilter* renderer) {
  ComRef<IEnumPins> pins;
  if (FAILED(renderer->EnumPins(pins.Put()))) return false;
  for (;;) {
    ComRef<IPin> pin;
    if (pins->Next(1, pin.Put(), nullptr) != S_OK) return false;
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT) continue;
    ComRef<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer;
  }
}

}  // namespace

FileRenderOutcome RenderFileTo(IGraphBuilder* graph, IBaseFilter* renderer, const std::string& path) {
  FileRenderOutcome outcome;
  const std::wstring widePath = Widen(path);
  if (widePath.empty()) {
    outcome.hr = E_INVALIDARG;
    outcome.problem = "the name cannot be read";
    return outcome;
  }
  outcome.hr = graph->RenderFile(widePath.c_str(), nullptr);
  if (FAILED(outcome.hr)) {
    outcome.problem = FailureText(outcome.hr);
    return outcome;
  }
  // Success codes that say a stream was left out: the video's is fatal here. A
  // partial render may have left out only the sound (no sound device, say): the
  // renderer's pin tells whether the video is among what was rendered.
  if (outcome.hr == VFW_S_VIDEO_NOT_RENDERED) {
    outcome.problem = "its video stream cannot be rendered";
    return outcome;
  }
  const bool connected = InputConnected(renderer);
  if (outcome.hr == VFW_S_PARTIAL_RENDER && !connected) {
    outcome.problem = "some of its streams, the video among them, cannot be rendered";
    return outcome;
  }
  // The builder may also have taken a renderer of its own when ours refused the video.
  if (!connected) {
    outcome.hr = VFW_E_NOT_CONNECTED;
    outcome.problem = "the video did not reach the VMR-9 (its input pin is not connected)";
    return outcome;
  }
  if (outcome.hr == VFW_S_PARTIAL_RENDER || outcome.hr == VFW_S_AUDIO_NOT_RENDERED) {
    Log("file: %s: not every stream can be played (%s); the video plays", path.c_str(), HexResult(outcome.hr).c_str());
  }
  outcome.playable = true;
  return outcome;
}

bool RendererFramesDrawn(IBaseFilter* renderer, int& frames) {
  ComRef<IQualProp> quality;
  HRESULT hr = renderer->QueryInterface(IID_IQualProp, quality.PutVoid());
  int drawn = 0;
  if (SUCCEEDED(hr)) hr = quality->get_FramesDrawn(&drawn);
  if (hr != S_OK) {
    if (Verbose()) Log("file: the renderer's IQualProp frames drawn: %s", HexResult(hr).c_str());
    return false;
  }
  frames = drawn;
  return true;
}

}  // namespace play
