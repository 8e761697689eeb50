// Windows base types and COM essentials for builds that have no Windows headers.
// Sizes follow Windows: HRESULT, LONG, ULONG and DWORD are 32-bit, DWORD_PTR is
// pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

#define STDMETHODCALLTYPE
#define WINAPI

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using FLOAT = float;
using DWORD_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using ULONGLONG = std::uint64_t;
using REFERENCE_TIME = std::int64_t;
using D3DCOLOR = DWORD;

// Each handle points to its own never-defined struct, so passing an HWND where an HMONITOR is
// expected does not compile.
struct HWND__;
using HWND = HWND__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HANDLE = void*;
using LPVOID = void*;

// BOOL is an integer and a function may answer any nonzero value for true, so compare with FALSE
// rather than TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

// Keeps the bit pattern while changing the sign: 0x80004005 becomes -2147467259. FAILED relies on
// that sign.
constexpr HRESULT MakeHresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
constexpr HRESULT E_PENDING = MakeHresult(0x8000000Au);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  // Not virtual, and protected so that an object ends through its own Release, never by a delete
  // through this pointer.
  ~IUnknown() = default;
};

// The two window functions the system uses; a portable build links its own.
BOOL WINAPI IsWindow(HWND window);
// The rectangle is in client coordinates: left and top are 0, so right and bottom are the width
// and height.
BOOL WINAPI GetClientRect(HWND window, RECT* rect);

// The two clock functions the system uses; a portable build links its own.
void WINAPI Sleep(DWORD milliseconds);
ULONGLONG WINAPI GetTickCount64();
