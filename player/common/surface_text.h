// Surfaces as the log and the checker's lines name them: a Direct3D 9 format and
// the renderer's allocation flags.
#pragma once

#include "common/windows_headers.h"

namespace play {

// Text for the log: "TextureSurface|3DRenderTarget".
const char* AllocationFlagsText(DWORD flags);
// "X8R8G8B8", "R8G8B8", "YUY2" or the number.
const char* FormatText(D3DFORMAT format);
// "default", "managed", "systemmem", "scratch" or "other".
const char* PoolText(D3DPOOL pool);

// The checker's line for one AllocateSurfaceHelper call:
//   helper flags=0x.. asked=N made=N hr=0x.. size=WxH pool=P made_pool=P
// `pool` is the pool asked for, `made_pool` the one the first surface really has
// (its GetDesc; "-" where none was made): a helper may answer success for a pool it
// did not use.
void PrintHelperLine(const VMR9AllocationInfo& info, DWORD asked, DWORD made, HRESULT hr, IDirect3DSurface9* first);

}  // namespace play
