// The names of surfaces' formats and allocation flags, for the log and the checker.
#include "common/surface_text.h"

#include "common/log.h"

#include <cstdio>
#include <string>

namespace play {

// The result lives in a buffer for each thread, which the next call on that thread overwrites:
// print or copy it before calling again.
const char* AllocationFlagsText(DWORD flags) {
  static thread_local char text[128];
  std::string joined;
  const struct {
    DWORD bit;
    const char* name;
  } names[] = {{VMR9AllocFlag_3DRenderTarget, "3DRenderTarget"},
               {VMR9AllocFlag_DXVATarget, "DXVATarget"},
               {VMR9AllocFlag_TextureSurface, "TextureSurface"},
               {VMR9AllocFlag_OffscreenSurface, "OffscreenSurface"},
               {VMR9AllocFlag_RGBDynamicSwitch, "RGBDynamicSwitch"}};
  for (const auto& name : names) {
    // Names follow the table's order, so the texture and render-target bits together give
    // "0x5(3DRenderTarget|TextureSurface)". A bit missing from the table shows only in the hex
    // number, and no flags give "0x0()".
    if ((flags & name.bit) == 0) continue;
    if (!joined.empty()) joined += '|';
    joined += name.name;
  }
  std::snprintf(text, sizeof text, "0x%lX(%s)", static_cast<unsigned long>(flags), joined.c_str());
  return text;
}

const char* FormatText(D3DFORMAT format) {
  static thread_local char text[32];
  const auto value = static_cast<unsigned long>(format);
  // Tells four-character codes from the small numbers of the plain formats: 0x30303030 is "0000"
  // in ASCII. The first character sits in the lowest byte, so 0x32595559 prints as "YUY2". The
  // buffer is reused as in AllocationFlagsText.
  if (value > 0x30303030ul) {
    std::snprintf(text, sizeof text, "%c%c%c%c", static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                  static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF));
  } else if (format == D3DFMT_X8R8G8B8) {
    std::snprintf(text, sizeof text, "X8R8G8B8");
  } else if (format == D3DFMT_A8R8G8B8) {
    std::snprintf(text, sizeof text, "A8R8G8B8");
  } else if (format == D3DFMT_R8G8B8) {
    std::snprintf(text, sizeof text, "R8G8B8");
  } else {
    std::snprintf(text, sizeof text, "%lu", value);
  }
  return text;
}

const char* PoolText(D3DPOOL pool) {
  switch (pool) {
    case D3DPOOL_DEFAULT:
      return "default";
    case D3DPOOL_MANAGED:
      return "managed";
    case D3DPOOL_SYSTEMMEM:
      return "systemmem";
    case D3DPOOL_SCRATCH:
      return "scratch";
    default:
      return "other";
  }
}

void PrintHelperLine(const VMR9AllocationInfo& info, DWORD asked, DWORD made, HRESULT hr, IDirect3DSurface9* first) {
  D3DSURFACE_DESC desc{};
  // The surface is asked for its description only when the call succeeded and made at least one; a
  // failed GetDesc also leaves the made pool as "-", so desc's zeroed pool is never printed as if
  // it were real.
  const bool described = SUCCEEDED(hr) && made > 0 && first != nullptr && SUCCEEDED(first->GetDesc(&desc));
  PrintLine("helper flags=0x%lX asked=%lu made=%lu hr=%s size=%lux%lu pool=%s made_pool=%s",
            static_cast<unsigned long>(info.dwFlags), static_cast<unsigned long>(asked),
            static_cast<unsigned long>(made), HexResult(hr).c_str(), static_cast<unsigned long>(info.dwWidth),
            static_cast<unsigned long>(info.dwHeight), PoolText(info.Pool), described ? PoolText(desc.Pool) : "-");
}

}  // namespace play
