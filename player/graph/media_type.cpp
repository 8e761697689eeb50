// The source's RGB32 media type, what it accepts, and copying media types.
#include "graph/media_type.h"

#include <cstring>

namespace play {

// Describes one fixed RGB32 frame format and checks proposed types against it. The constructor
// fills a format header and a media type that points at it, so both live and die together. The
// free functions make and release independent copies, whose format blocks are task memory that the
// holder of the copy must free.
VideoType::VideoType(int width, int height, double fps) {
  // Counted in 100 ns units: 25 fps gives 400000, while 0 or a negative rate gives 0.
  header_.AvgTimePerFrame = fps > 0.0 ? static_cast<REFERENCE_TIME>(10000000.0 / fps) : 0;
  header_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header_.bmiHeader.biWidth = width;
  header_.bmiHeader.biHeight = height;  // positive: bottom-up rows
  header_.bmiHeader.biPlanes = 1;
  header_.bmiHeader.biBitCount = 32;
  header_.bmiHeader.biCompression = BI_RGB;
  header_.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4u;
  header_.dwBitRate = 0;

  type_.majortype = MEDIATYPE_Video;
  type_.subtype = MEDIASUBTYPE_RGB32;
  type_.bFixedSizeSamples = TRUE;
  type_.bTemporalCompression = FALSE;
  type_.lSampleSize = header_.bmiHeader.biSizeImage;
  type_.formattype = FORMAT_VideoInfo;
  type_.pUnk = nullptr;
  type_.cbFormat = sizeof header_;
  // Points into this object, not at task memory, so this type must not go to
  // FreeMediaTypeContents.
  type_.pbFormat = reinterpret_cast<BYTE*>(&header_);
}

bool VideoType::Accepts(const AM_MEDIA_TYPE& other) const {
  if (!IsEqualGUID(other.majortype, GUID_NULL) && !IsEqualGUID(other.majortype, type_.majortype)) return false;
  if (!IsEqualGUID(other.subtype, GUID_NULL) && !IsEqualGUID(other.subtype, type_.subtype)) return false;
  // No format given means the size is not compared at all.
  if (IsEqualGUID(other.formattype, GUID_NULL)) return true;
  if (!IsEqualGUID(other.formattype, type_.formattype) || other.cbFormat < sizeof(VIDEOINFOHEADER) ||
      other.pbFormat == nullptr) {
    return false;
  }
  const auto* const header = reinterpret_cast<const VIDEOINFOHEADER*>(other.pbFormat);
  // The height is compared with its sign, so a top-down -480 does not match 480. The frame rate is
  // ignored.
  return header->bmiHeader.biWidth == header_.bmiHeader.biWidth &&
         header->bmiHeader.biHeight == header_.bmiHeader.biHeight &&
         header->bmiHeader.biBitCount == header_.bmiHeader.biBitCount &&
         header->bmiHeader.biCompression == header_.bmiHeader.biCompression;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source) {
  target = source;
  // Cleared first, so that the target never shares the source's format block.
  target.pbFormat = nullptr;
  target.cbFormat = 0;
  if (source.cbFormat != 0 && source.pbFormat != nullptr) {
    target.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (target.pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
    target.cbFormat = source.cbFormat;
  }
  if (target.pUnk != nullptr) target.pUnk->AddRef();
  return S_OK;
}

void FreeMediaTypeContents(AM_MEDIA_TYPE& type) {
  if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk != nullptr) type.pUnk->Release();
  type.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return;
  FreeMediaTypeContents(*type);
  CoTaskMemFree(type);
}

// The caller owns the result and releases it with DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& source) {
  auto* const copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (copy == nullptr) return nullptr;
  if (FAILED(CopyMediaType(*copy, source))) {
    CoTaskMemFree(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace play
