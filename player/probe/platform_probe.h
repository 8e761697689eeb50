// What the platform answers about a video format, printed for the end-to-end
// checker, which learns each Direct3D 9 implementation's answers from the run
// instead of from a list:
//   platform format=F display=F texture=0|1 offscreen=0|1 conversion=0|1 helper_refuses=0|1
//     CheckDeviceFormat as a texture and as an offscreen surface, and
//     CheckDeviceFormatConversion to the display's format, on the device's adapter;
//   device caps2=0x.. dynamic_textures=0|1 texture_caps=0x.. pow2=0|1 pixel_shader=M.m
//          l8_dynamic=0x.. l8_filter=0x.. l8_dynamic_filter=0x..
//     what a conversion of YUV frames in a pixel shader needs of the device: its
//     Caps2 (D3DCAPS2_DYNAMICTEXTURES), TextureCaps (D3DPTEXTURECAPS_POW2), pixel
//     shader version, and CheckDeviceFormat's answers for D3DFMT_L8 textures with
//     D3DUSAGE_DYNAMIC, D3DUSAGE_QUERY_FILTER and both ("device caps_hr=0x.." where
//     GetDeviceCaps fails);
//   probe format=F path=texture|copy red=R,G,B green=R,G,B blue=R,G,B yellow=R,G,B
//     for a YUV format: the test pattern's four colours as the platform shows them
//     on each way the presenter can take: sampled from a texture of F (where the
//     adapter makes one), and converted to the display's format by StretchRect from
//     an offscreen surface of F (where it makes one, whatever it answers about the
//     conversion); "... path=P failed=0x..." where the platform cannot after all. Probed once a process for each format.
#pragma once

#include "common/windows_headers.h"

namespace play {

// Prints the platform line for `format` (textures asked with `textureUsage`), the
// device line and, for a YUV format, its probe lines. The device's states and
// render target are left as they were. `helperRefuses`: the scripted helper refuses
// textures of this format itself.
void ReportPlatform(IDirect3DDevice9* device, D3DFORMAT format, DWORD textureUsage, bool helperRefuses);

// The same for a run that makes no device of its own (LoadVexturn refused it): a
// device of its own on `window` answers for `format`. False when none can be made.
bool ReportPlatformOnOwnDevice(HWND window, D3DFORMAT format);

}  // namespace play
