// The one media type the player's source offers: uncompressed RGB32 (BI_RGB),
// bottom-up (positive biHeight), fixed-size samples.
#pragma once

#include "common/windows_headers.h"

namespace play {

class VideoType {
 public:
  VideoType(int width, int height, double fps);
  VideoType(const VideoType&) = delete;
  VideoType& operator=(const VideoType&) = delete;

  const AM_MEDIA_TYPE& Type() const { return type_; }
  long FrameBytes() const { return static_cast<long>(header_.bmiHeader.biSizeImage); }
  int Width() const { return static_cast<int>(header_.bmiHeader.biWidth); }
  int Height() const { return static_cast<int>(header_.bmiHeader.biHeight); }
  // Whether `other` (possibly partly given: GUID_NULL fields match anything) fits this type.
  bool Accepts(const AM_MEDIA_TYPE& other) const;

 private:
  VIDEOINFOHEADER header_{};
  AM_MEDIA_TYPE type_{};
};

// Deep copies and frees, as DirectShow's rules want them (CoTaskMemAlloc'd format blocks).
HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source);
void FreeMediaTypeContents(AM_MEDIA_TYPE& type);
void DeleteMediaType(AM_MEDIA_TYPE* type);
AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& source);

}  // namespace play
