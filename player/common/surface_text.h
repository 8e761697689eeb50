// Surfaces as the log and the checker's lines name them: a Direct3D 9 format and
// the renderer's allocation flags.
#pragma once

#include "common/windows_headers.h"

namespace play {

// Text for the log: "TextureSurface|3DRenderTarget".
const char* AllocationFlagsText(DWORD flags);
// "X8R8G8B8", "R8G8B8", "YUY2" or the number.
const char* FormatText(D3DFORMAT format);

}  // namespace play
