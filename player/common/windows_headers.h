// The Windows, Direct3D 9 and DirectShow headers, in the order they need.
#pragma once

#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE  // keep the C library's string functions usable
#endif
#include <windows.h>
#include <unknwn.h>
#include <d3d9.h>
#include <dshow.h>
#include <vmr9.h>
