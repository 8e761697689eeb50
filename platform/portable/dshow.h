// The part of DirectShow's filter interfaces that the system uses to read the
// renderer's connection, for builds without Windows headers. Only what the
// system calls is declared; the structures keep Windows' layout.
#pragma once

#include "platform/portable/types.h"

constexpr DWORD AMCONTROL_USED = 0x00000001;
constexpr DWORD AMCONTROL_COLORINFO_PRESENT = 0x00000080;
constexpr HRESULT VFW_E_WRONG_STATE = MakeHresult(0x80040227u);
// A bitmap's rows uncompressed.
constexpr DWORD BI_RGB = 0;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  DWORD dwControlFlags;
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};

struct IPin : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) = 0;

 protected:
  ~IPin() = default;
};

struct IEnumPins : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) = 0;

 protected:
  ~IEnumPins() = default;
};

struct IBaseFilter : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) = 0;

 protected:
  ~IBaseFilter() = default;
};

// COM's task allocator; a portable build links its own.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes);
void WINAPI CoTaskMemFree(void* block);
