/*
 * vexturn: a custom allocator-presenter for the DirectShow Video Mixing
 * Renderer 9 (renderless mode) that draws every frame rotated by 0, 90, 180 or
 * 270 degrees, keeps the video's aspect ratio and keeps clear of a strip at the
 * bottom of the window.
 *
 * The exports use the Windows API calling convention (__stdcall on 32-bit x86)
 * and are exported by their plain names from vexturn.dll.
 */
#ifndef VEXTURN_H
#define VEXTURN_H

#include <windows.h>
#include <unknwn.h>
#include <d3d9.h>
#include <strmif.h>
#include <vmr9.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Attaches a new allocator-presenter to `renderer` (any interface of a VMR-9 in
 * renderless mode) for `window`. `rotation` is 0, 90, 180 or 270 degrees (other
 * values draw as 0); `bottomMargin` (0..9999 pixels) is kept clear at 90 and 270.
 * On success *allocator (if not null) receives a reference the host releases. */
HRESULT WINAPI LoadVexturn(HWND window, INT rotation, INT bottomMargin, IUnknown* renderer,
                           IVMRSurfaceAllocator9** allocator);

/* Sets a new bottom margin, 0..9999 pixels; it takes effect at the next frame.
 * E_FAIL for a null allocator, E_INVALIDARG for a margin outside 0..9999,
 * E_NOINTERFACE for a pointer that is not one of ours. */
HRESULT WINAPI VexturnResize(IVMRSurfaceAllocator9* allocator, INT bottomMargin);

/* Draws the last presented frame again, for the window's present client size,
 * and presents it: for the host's WM_PAINT while the graph is paused, and after
 * it resized the window. Never waits for the renderer's thread. S_OK when drawn;
 * S_FALSE when there is nothing to draw (no frame yet, the surfaces released,
 * the device being made anew) or a frame is being presented just then; a drawing
 * or Present failure as its HRESULT. A pending margin takes effect at the next
 * frame, not here. E_FAIL for a null allocator, E_NOINTERFACE for a pointer that
 * is not one of ours. */
HRESULT WINAPI VexturnRepaint(IVMRSurfaceAllocator9* allocator);

/* Turns the picture to `rotation`, 0, 90, 180 or 270 degrees, from the next frame
 * or repaint on, with the bottom margin as the new rotation has it; no new device
 * is made. E_INVALIDARG for any other angle (nothing changes), E_FAIL for a null
 * allocator, E_NOINTERFACE for a pointer that is not one of ours. */
HRESULT WINAPI VexturnRotate(IVMRSurfaceAllocator9* allocator, INT rotation);

typedef HRESULT(WINAPI* LoadVexturnFunction)(HWND, INT, INT, IUnknown*, IVMRSurfaceAllocator9**);
typedef HRESULT(WINAPI* VexturnResizeFunction)(IVMRSurfaceAllocator9*, INT);
typedef HRESULT(WINAPI* VexturnRepaintFunction)(IVMRSurfaceAllocator9*);
typedef HRESULT(WINAPI* VexturnRotateFunction)(IVMRSurfaceAllocator9*, INT);

#ifdef __cplusplus
}
#endif

#endif /* VEXTURN_H */
