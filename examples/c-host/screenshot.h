/* What the host's window shows, saved for the test that runs this example. */
#ifndef VEXTURN_C_HOST_SCREENSHOT_H
#define VEXTURN_C_HOST_SCREENSHOT_H

#include <windows.h>

/* The window's client area as it is on screen, as a 24-bit BMP file. Nonzero on success. */
int SaveClientScreenshot(HWND window, const char* path);

#endif
