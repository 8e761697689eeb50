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

/* The largest bottom margin, in window pixels, that VexturnResize accepts and
 * LoadVexturn is meant to be given; margins run from 0 to this. */
#define VEXTURN_LARGEST_MARGIN 9999

/* Attaches a new allocator-presenter to `renderer` (any interface of a VMR-9 in
 * renderless mode) for `window`. `rotation` is 0, 90, 180 or 270 degrees (other
 * values draw as 0). `bottomMargin` (0..9999 window pixels) is the strip at the
 * bottom of the window kept for the host's controls: under VEXTURN_MARGIN_SQUEEZE
 * (the layout until VexturnSetLayout says otherwise) the picture is squeezed
 * above it at 90 and 270 and the margin has no effect at 0 and 180; under
 * VEXTURN_MARGIN_FIT the picture is laid out in the area above it, aspect kept,
 * at every rotation, and the strip shows the background.
 * On success *allocator (if not null) receives a reference the host releases. */
HRESULT WINAPI LoadVexturn(HWND window, INT rotation, INT bottomMargin, IUnknown* renderer,
                           IVMRSurfaceAllocator9** allocator);

/* Sets a new bottom margin, 0..9999 window pixels, kept clear as LoadVexturn
 * says for each margin mode; it takes effect at the next frame.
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
 * or repaint on, with the bottom margin as the new rotation has it and the layout
 * kept (a mirrored picture stays mirrored left to right on screen); no new device
 * is made; the call never waits for a frame. E_INVALIDARG for any other angle
 * (nothing changes), E_FAIL for a null allocator, E_NOINTERFACE for a pointer
 * that is not one of ours. */
HRESULT WINAPI VexturnRotate(IVMRSurfaceAllocator9* allocator, INT rotation);

/* How the picture is laid out in the window; see VexturnSetLayout. */
#define VEXTURN_FIT_LETTERBOX 0   /* the whole picture, aspect kept, bands around it */
#define VEXTURN_FIT_FILL 1        /* the whole area covered, aspect kept, centred, the overflow cut */
#define VEXTURN_FIT_STRETCH 2     /* the whole area covered exactly, aspect not kept */
#define VEXTURN_MARGIN_SQUEEZE 0  /* at 90 and 270 the picture is squeezed above the margin */
#define VEXTURN_MARGIN_FIT 1      /* the picture is laid out above the margin at every rotation */

typedef struct VexturnLayout {
  UINT32 size;         /* sizeof(VexturnLayout) = 20 on x86 and x64: the caller's version of the struct */
  UINT32 fit;          /* VEXTURN_FIT_LETTERBOX (0), VEXTURN_FIT_FILL (1), VEXTURN_FIT_STRETCH (2) */
  UINT32 margin;       /* VEXTURN_MARGIN_SQUEEZE (0, today's rule), VEXTURN_MARGIN_FIT (1) */
  UINT32 mirror;       /* 0, or 1: the picture mirrored left to right as it is seen on screen */
  D3DCOLOR background; /* everything the picture does not cover: bands and margin strip */
} VexturnLayout;

/* The layout every allocator starts with: letterboxed, squeezed above the
 * margin at 90 and 270, not mirrored, on opaque white. */
#define VEXTURN_LAYOUT_INIT \
  { sizeof(VexturnLayout), VEXTURN_FIT_LETTERBOX, VEXTURN_MARGIN_SQUEEZE, 0, 0xFFFFFFFF }

/* Sets how the picture is laid out, from the next frame or repaint on (a repaint
 * shows it at once); no new device is made, and the call never waits for a frame.
 * Every field is applied as given: a zero-filled struct with `size` set is
 * letterbox, squeeze, no mirror, black. The background is drawn opaque whatever
 * its alpha byte: the window shows no transparency. Mirroring flips the turned
 * picture left to right as it is seen on screen, at every rotation; a later
 * VexturnRotate keeps the layout. E_FAIL for a null allocator, E_NOINTERFACE for
 * a pointer that is not one of ours, E_POINTER for a null layout, E_INVALIDARG
 * for a `size` other than 20 or a `fit`, `margin` or `mirror` outside its values
 * (nothing changes). */
HRESULT WINAPI VexturnSetLayout(IVMRSurfaceAllocator9* allocator, const VexturnLayout* layout);

/* The matrix and the range a YUV frame is converted to RGB with; see
 * VexturnSetColorSpace. BT.2020 and other matrices are not supported. */
#define VEXTURN_MATRIX_AUTO 0  /* the connection's, else BT.709 above 1024x576, else BT.601 */
#define VEXTURN_MATRIX_BT601 1 /* ITU-R BT.601: standard-definition video */
#define VEXTURN_MATRIX_BT709 2 /* ITU-R BT.709: high-definition video */
#define VEXTURN_RANGE_AUTO 0    /* the connection's, else limited */
#define VEXTURN_RANGE_LIMITED 1 /* luma 16..235, chroma 16..240: broadcast and most files */
#define VEXTURN_RANGE_FULL 2    /* 0..255: JPEG-family sources (MJPEG and the like) */

/* Sets the matrix and the range that YUV frames are converted with, from the
 * next frame or repaint on; no new device is made, and the call never waits for
 * a frame. Under AUTO each of the two is the colour information of the
 * renderer's connection where its format carries one (a VIDEOINFOHEADER2's
 * extended format); else the matrix is BT.709 for a video whose native size is
 * wider than 1024 or taller than 576 pixels and BT.601 otherwise, and the range
 * is limited. The renderer cannot tell a JPEG-family source's full range: the
 * host says VEXTURN_RANGE_FULL for one. RGB frames are never converted, whatever
 * is set. BT.2020 and other matrices are not supported. E_FAIL for a null
 * allocator, E_NOINTERFACE for a pointer that is not one of ours, E_INVALIDARG
 * for a `matrix` or `range` outside its constants (nothing changes). */
HRESULT WINAPI VexturnSetColorSpace(IVMRSurfaceAllocator9* allocator, UINT32 matrix, UINT32 range);

/* What VexturnCapture reads. */
#define VEXTURN_CAPTURE_PICTURE 0 /* the picture as the window shows it, at the back buffer's size */
#define VEXTURN_CAPTURE_FRAME 1   /* the last frame as decoded, upright, at the video's own size */
/* How long VexturnCapture waits, in milliseconds, for a frame being presented. */
#define VEXTURN_CAPTURE_WAIT_MS 100

/* Reads what is shown into a packed DIB: VEXTURN_CAPTURE_PICTURE, what the last
 * successful present put in the window, turned, laid out and mirrored, with its
 * bands and margin strip, at the back buffer's size (after a resize without a new
 * device, or where Present scales the picture, the drawing before Present's
 * stretch); VEXTURN_CAPTURE_FRAME, the last presented frame upright and
 * unmirrored at the video's own width and height, in the colours the picture is
 * shown in. Running, paused (the last frame) and after the renderer stops
 * presenting, until it releases the surfaces. On S_OK *dib receives a block from
 * CoTaskMemAlloc, which the caller frees with CoTaskMemFree: a BITMAPINFOHEADER
 * (40 bytes, biHeight positive: bottom-up rows, 32 bits, BI_RGB, biSizeImage
 * width * height * 4), then the rows, each pixel blue, green, red and 0xFF,
 * whatever the desktop's format. A call draws the last frame again and copies the
 * picture into system memory, on the caller's thread, while the renderer's next
 * frame waits: it is for a snapshot, not for every frame. On any failure *dib is
 * null (when `dib` is not) and nothing stays allocated. Answers, in this order:
 * E_FAIL for a null allocator, E_NOINTERFACE for a pointer that is not one of
 * ours, E_POINTER for a null `dib`, E_INVALIDARG for another `what`; E_PENDING
 * when a frame being presented does not finish within VEXTURN_CAPTURE_WAIT_MS, or
 * for a call made from inside a frame on the renderer's own thread;
 * VFW_E_WRONG_STATE when there is nothing to capture (no frame presented yet, the
 * surfaces released, the device being made anew, the window gone);
 * E_OUTOFMEMORY; a device failure as its HRESULT. */
HRESULT WINAPI VexturnCapture(IVMRSurfaceAllocator9* allocator, UINT32 what, BYTE** dib);

typedef HRESULT(WINAPI* LoadVexturnFunction)(HWND, INT, INT, IUnknown*, IVMRSurfaceAllocator9**);
typedef HRESULT(WINAPI* VexturnResizeFunction)(IVMRSurfaceAllocator9*, INT);
typedef HRESULT(WINAPI* VexturnRepaintFunction)(IVMRSurfaceAllocator9*);
typedef HRESULT(WINAPI* VexturnRotateFunction)(IVMRSurfaceAllocator9*, INT);
typedef HRESULT(WINAPI* VexturnSetLayoutFunction)(IVMRSurfaceAllocator9*, const VexturnLayout*);
typedef HRESULT(WINAPI* VexturnSetColorSpaceFunction)(IVMRSurfaceAllocator9*, UINT32, UINT32);
typedef HRESULT(WINAPI* VexturnCaptureFunction)(IVMRSurfaceAllocator9*, UINT32, BYTE**);

#ifdef __cplusplus
}
#endif

#endif /* VEXTURN_H */
