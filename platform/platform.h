// The one seam between the system and Windows: the Windows, Direct3D 9, VMR-9 and
// DirectShow filter declarations, from the toolchain's headers on Windows and from our own
// declarations elsewhere. Nothing outside platform/ asks which platform it is on.
#pragma once

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>
#include <d3d9.h>
#include <strmif.h>
#include <dvdmedia.h>
#include <vfwmsgs.h>
#include <vmr9.h>
#else
#include "platform/portable/types.h"
#include "platform/portable/d3d9.h"
#include "platform/portable/vmr9.h"
#include "platform/portable/dshow.h"
#endif

#include "platform/interface_ids.h"
