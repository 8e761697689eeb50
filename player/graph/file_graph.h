// A video file in a graph that holds the VMR-9: the system's graph builder adds
// the source, the splitter and the decoders it picks (RenderFile), and the player
// makes sure the video went to that renderer and not to one the builder added.
#pragma once

#include "common/windows_headers.h"

#include <string>

namespace play {

struct FileRenderOutcome {
  HRESULT hr = S_OK;  // RenderFile's answer, or VFW_E_NOT_CONNECTED for a renderer left out
  bool playable = false;
  const char* problem = "";  // why it cannot be played, for one line of text
};

// RenderFile(path) in `graph`; then checks that the renderer's input pin is connected.
FileRenderOutcome RenderFileTo(IGraphBuilder* graph, IBaseFilter* renderer, const std::string& path);

// The renderer's count of frames drawn (IQualProp), where the renderer gives one.
bool RendererFramesDrawn(IBaseFilter* renderer, int& frames);

}  // namespace play
