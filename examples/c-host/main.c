/*
 * vexturn-c-host: a complete host of vexturn.dll in C, linked through its import
 * library. It opens a window, builds a filter graph with the Video Mixing
 * Renderer 9 in renderless mode, attaches vexturn with LoadVexturn, plays a media
 * file with RenderFile, sends one new bottom margin with VexturnResize, turns
 * the picture with VexturnRotate and has it laid out above the margin on black
 * with VexturnSetLayout while the file plays, has the last frame drawn again with
 * VexturnRepaint once the stream has ended (as a host does on WM_PAINT while
 * nothing presents), captures what the window shows with VexturnCapture while the
 * graph still runs, and releases everything.
 *
 *   vexturn-c-host MEDIA-FILE [--screenshot FILE.bmp] [--capture FILE.bmp]
 *
 * It prints load_hr=0x... (LoadVexturn's answer), resize_hr=0x... (VexturnResize's),
 * rotate_hr=0x... (VexturnRotate's), layout_hr=0x... (VexturnSetLayout's),
 * repaint_hr=0x... (VexturnRepaint's), with --capture capture_hr=0x...
 * (VexturnCapture's) and, as
 * its last line, end_hr=0x...: S_OK when every step succeeded and the file
 * played to its end. The exit code is 0 then.
 */
#define COBJMACROS
#include <vexturn.h> /* needs nothing before it */

#include <dshow.h>
#include <stdio.h>
#include <string.h>

#include "screenshot.h"

enum {
  kClientWidth = 800,
  kClientHeight = 600,
  kRotation = 90,        /* degrees, clockwise */
  kControlsHeight = 48,  /* the host's controls at the bottom of the window */
  kLargerControls = 64,  /* their height once they have grown */
  kTurnedRotation = 270, /* the screen turned the other way while the file plays */
  kTimeoutMs = 60000
};

static LRESULT CALLBACK VideoWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1; /* vexturn paints every pixel of the client area */
    case WM_PAINT:
      ValidateRect(window, NULL);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

/* A visible window whose client area is kClientWidth x kClientHeight. */
static HWND CreateVideoWindow(void) {
  WNDCLASSEXW windowClass;
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT outer = {0, 0, kClientWidth, kClientHeight};
  HWND window;
  memset(&windowClass, 0, sizeof windowClass);
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = VideoWindowProcedure;
  windowClass.hInstance = GetModuleHandleW(NULL);
  windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  windowClass.lpszClassName = L"VexturnCHostWindow";
  if (RegisterClassExW(&windowClass) == 0) return NULL;
  AdjustWindowRectEx(&outer, style, FALSE, 0);
  window = CreateWindowExW(0, windowClass.lpszClassName, L"vexturn C host", style, 0, 0, outer.right - outer.left,
                           outer.bottom - outer.top, NULL, NULL, windowClass.hInstance, NULL);
  if (window != NULL) {
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
  }
  return window;
}

static void PumpMessages(void) {
  MSG message;
  while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

/* Waits for the end of the stream (EC_COMPLETE), serving the window's messages
 * meanwhile: the device presents into a window of this thread. */
static HRESULT WaitForCompletion(IMediaEvent* events) {
  OAEVENT handle = 0;
  const DWORD start = GetTickCount();
  HRESULT hr = IMediaEvent_GetEventHandle(events, &handle);
  if (FAILED(hr)) return hr;
  for (;;) {
    long code = 0;
    LONG_PTR first = 0, second = 0;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= kTimeoutMs) return VFW_E_TIMEOUT;
    MsgWaitForMultipleObjects(1, (HANDLE*)&handle, FALSE, kTimeoutMs - elapsed, QS_ALLINPUT);
    PumpMessages();
    while (IMediaEvent_GetEvent(events, &code, &first, &second, 0) == S_OK) {
      IMediaEvent_FreeEventParams(events, code, first, second);
      if (code == EC_COMPLETE) return S_OK;
      if (code == EC_ERRORABORT || code == EC_USERABORT) return first != 0 ? (HRESULT)first : E_ABORT;
    }
  }
}

/* A packed DIB as VexturnCapture gives it, written as a BMP file: a
   BITMAPFILEHEADER in front of the DIB as it came. Nonzero on success. */
static int SaveDib(const BYTE* dib, const char* path) {
  BITMAPINFOHEADER info;
  BITMAPFILEHEADER header;
  FILE* out;
  int written;
  memcpy(&info, dib, sizeof info);
  memset(&header, 0, sizeof header);
  header.bfType = 0x4D42; /* "BM" */
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + info.biSizeImage;
  out = fopen(path, "wb");
  if (out == NULL) return 0;
  written = fwrite(&header, sizeof header, 1, out) == 1 && fwrite(dib, sizeof info + info.biSizeImage, 1, out) == 1;
  return fclose(out) == 0 && written;
}

static int PlayFile(HWND window, const WCHAR* media, const char* screenshot, const char* capture) {
  IGraphBuilder* graph = NULL;
  IBaseFilter* vmr = NULL;
  IVMRFilterConfig9* config = NULL;
  IVMRSurfaceAllocator9* presenter = NULL;
  IMediaControl* control = NULL;
  IMediaEvent* events = NULL;
  HRESULT hr = CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void**)&graph);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(&CLSID_VideoMixingRenderer9, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void**)&vmr);
  if (SUCCEEDED(hr)) hr = IGraphBuilder_AddFilter(graph, vmr, L"Video Mixing Renderer 9");
  if (SUCCEEDED(hr)) hr = IBaseFilter_QueryInterface(vmr, &IID_IVMRFilterConfig9, (void**)&config);
  if (SUCCEEDED(hr)) hr = IVMRFilterConfig9_SetRenderingMode(config, VMR9Mode_Renderless);
  if (FAILED(hr)) fprintf(stderr, "vexturn-c-host: no graph with a renderless VMR-9: 0x%08lX\n", (unsigned long)hr);

  /* Before the renderer's input pin connects: the connection allocates the
     surfaces through the presenter. */
  if (SUCCEEDED(hr)) {
    hr = LoadVexturn(window, kRotation, kControlsHeight, (IUnknown*)vmr, &presenter);
    printf("load_hr=0x%08lX\n", (unsigned long)hr);
  }
  if (SUCCEEDED(hr)) {
    hr = IGraphBuilder_RenderFile(graph, media, NULL);
    if (FAILED(hr)) fprintf(stderr, "vexturn-c-host: RenderFile failed: 0x%08lX\n", (unsigned long)hr);
  }
  if (SUCCEEDED(hr)) hr = IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void**)&control);
  if (SUCCEEDED(hr)) hr = IGraphBuilder_QueryInterface(graph, &IID_IMediaEvent, (void**)&events);
  if (SUCCEEDED(hr)) hr = IMediaControl_Run(control);
  if (SUCCEEDED(hr)) {
    /* The host's controls have grown: a new bottom margin, taken up at the next frame. */
    hr = VexturnResize(presenter, kLargerControls);
    printf("resize_hr=0x%08lX\n", (unsigned long)hr);
  }
  if (SUCCEEDED(hr)) {
    /* The screen was turned: from the next frame on, no new device needed. */
    hr = VexturnRotate(presenter, kTurnedRotation);
    printf("rotate_hr=0x%08lX\n", (unsigned long)hr);
  }
  if (SUCCEEDED(hr)) {
    /* The picture in the area above the controls at every rotation, its aspect
       kept, with black bands and a black strip behind the controls. */
    VexturnLayout layout = VEXTURN_LAYOUT_INIT;
    layout.margin = VEXTURN_MARGIN_FIT;
    layout.background = 0xFF000000;
    hr = VexturnSetLayout(presenter, &layout);
    printf("layout_hr=0x%08lX\n", (unsigned long)hr);
  }
  if (SUCCEEDED(hr)) {
    hr = WaitForCompletion(events);
    if (FAILED(hr)) fprintf(stderr, "vexturn-c-host: the file did not play to its end: 0x%08lX\n", (unsigned long)hr);
  }
  if (SUCCEEDED(hr)) {
    /* Nothing presents after the end of the stream: the last frame drawn again,
       S_OK when drawn (S_FALSE: nothing to draw just then). */
    hr = VexturnRepaint(presenter);
    printf("repaint_hr=0x%08lX\n", (unsigned long)hr);
  }
  if (SUCCEEDED(hr) && screenshot != NULL && !SaveClientScreenshot(window, screenshot)) hr = E_FAIL;
  if (SUCCEEDED(hr) && capture != NULL) {
    /* What the window shows, turned and laid out, as a packed 32-bit DIB that
       the DLL allocated; the host frees it (CoTaskMemFree takes a null too). */
    BYTE* dib = NULL;
    hr = VexturnCapture(presenter, VEXTURN_CAPTURE_PICTURE, &dib);
    printf("capture_hr=0x%08lX\n", (unsigned long)hr);
    if (SUCCEEDED(hr) && !SaveDib(dib, capture)) hr = E_FAIL;
    CoTaskMemFree(dib);
  }

  /* Teardown: stop the graph, drop the host's reference to the presenter, then
     release the graph, which lets go of the renderer and, with it, the presenter. */
  if (control != NULL) {
    IMediaControl_Stop(control);
    IMediaControl_Release(control);
  }
  if (presenter != NULL) IVMRSurfaceAllocator9_Release(presenter);
  if (events != NULL) IMediaEvent_Release(events);
  if (config != NULL) IVMRFilterConfig9_Release(config);
  if (vmr != NULL) IBaseFilter_Release(vmr);
  if (graph != NULL) IGraphBuilder_Release(graph);

  printf("end_hr=0x%08lX\n", (unsigned long)hr);
  return SUCCEEDED(hr) ? 0 : 1;
}

int main(int argc, char** argv) {
  WCHAR media[MAX_PATH];
  const char* file = NULL;
  const char* screenshot = NULL;
  const char* capture = NULL;
  HWND window;
  int status, i;
  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (strcmp(argv[i], "--capture") == 0 && i + 1 < argc) {
      capture = argv[++i];
    } else if (file == NULL) {
      file = argv[i];
    } else {
      file = NULL;
      break;
    }
  }
  if (file == NULL || MultiByteToWideChar(CP_ACP, 0, file, -1, media, MAX_PATH) == 0) {
    fprintf(stderr, "usage: vexturn-c-host MEDIA-FILE [--screenshot FILE.bmp] [--capture FILE.bmp]\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) return 1;
  window = CreateVideoWindow();
  status = window != NULL ? PlayFile(window, media, screenshot, capture) : 1;
  /* The window goes after the graph: nothing presents into it any more. */
  if (window != NULL) DestroyWindow(window);
  CoUninitialize();
  fflush(stdout);
  return status;
}
