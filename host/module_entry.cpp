// The module entry: the library needs no per-process or per-thread set-up.
#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
