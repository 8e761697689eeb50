/*
 * Calls every export of vexturn.dll through the public header, linked through an
 * import library. Its object file references exactly the symbols that a host's
 * objects need; run, it answers 0 when each export was reached and answered
 * E_FAIL (no renderer, no presenter).
 * Built with VEXTURN_NO_CRT it needs no C runtime (its entry point is Start), so
 * that an MSVC-style linker can link it with only kernel32 and vexturn.lib.
 */
#include <vexturn.h>

static int CallEveryExport(void) {
  const HRESULT load = LoadVexturn(NULL, 90, 0, NULL, NULL);
  const HRESULT resize = VexturnResize(NULL, 0);
  const HRESULT repaint = VexturnRepaint(NULL);
  const HRESULT rotate = VexturnRotate(NULL, 90);
  const VexturnLayout layout = VEXTURN_LAYOUT_INIT;
  const HRESULT set_layout = VexturnSetLayout(NULL, &layout);
  const HRESULT set_color_space = VexturnSetColorSpace(NULL, VEXTURN_MATRIX_BT709, VEXTURN_RANGE_LIMITED);
  BYTE* dib = (BYTE*)&dib; /* anything but null: a failing capture must clear it */
  const HRESULT capture = VexturnCapture(NULL, VEXTURN_CAPTURE_PICTURE, &dib);
  return load == E_FAIL && resize == E_FAIL && repaint == E_FAIL && rotate == E_FAIL && set_layout == E_FAIL &&
                 set_color_space == E_FAIL && capture == E_FAIL && dib == NULL
             ? 0
             : 1;
}

#ifdef VEXTURN_NO_CRT
void Start(void);
void Start(void) { ExitProcess((UINT)CallEveryExport()); }
#else
int main(void) { return CallEveryExport(); }
#endif
