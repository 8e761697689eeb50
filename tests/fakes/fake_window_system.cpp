// The platform's free functions, answered by the installed fake platform.
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_platform.h"

using vexturn::fakes::Describe;
using vexturn::fakes::FakeDirect3D;
using vexturn::fakes::FakePlatform;

BOOL WINAPI IsWindow(HWND window) {
  FakePlatform& platform = FakePlatform::Current();
  // IsWindow has no error code, so a planned failure looks just like an unknown window.
  if (platform.Enter("IsWindow", nullptr, Describe(window))) return FALSE;
  return platform.IsWindowKnown(window) ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND window, RECT* rect) {
  FakePlatform& platform = FakePlatform::Current();
  if (platform.Enter("GetClientRect", nullptr, Describe(window))) return FALSE;
  const auto client = platform.ClientRectOf(window);
  // On every failure path the caller's rect is left untouched.
  if (!client || rect == nullptr) return FALSE;
  *rect = *client;
  return TRUE;
}

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
  FakePlatform& platform = FakePlatform::Current();
  // Null is the only failure this function can report, so the planned code is dropped.
  if (platform.Enter("Direct3DCreate9", nullptr, std::to_string(sdkVersion))) return nullptr;
  if (platform.Direct3DCreateFails() || sdkVersion != D3D_SDK_VERSION) return nullptr;
  FakeDirect3D* const made = platform.Make<FakeDirect3D>();
  // The callback runs before the object is recorded or returned, so a test can set its knobs
  // before the calling code makes any call on it.
  if (platform.onDirect3DCreated) platform.onDirect3DCreated(*made);
  platform.RecordDirect3D(made);
  return made;
}
