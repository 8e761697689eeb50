/*
 * Copies the window's client area from the screen into a 24-bit DIB section, whose memory then
 * goes to disk unchanged behind the two BMP headers.
 */
#include "screenshot.h"

#include <stdio.h>
#include <string.h>

static int WriteBitmapFile(const char* path, const BITMAPINFOHEADER* header, const void* bits) {
  /* Rows are padded to a multiple of four bytes, as in the DIB section: 5 pixels need 15 bytes and
     take 16. */
  const DWORD rowBytes = ((DWORD)header->biWidth * 3u + 3u) & ~3u;
  const DWORD imageBytes = rowBytes * (DWORD)header->biHeight;
  BITMAPFILEHEADER file;
  BITMAPINFOHEADER info = *header;
  FILE* out = fopen(path, "wb");
  int ok;
  if (out == NULL) return 0;
  memset(&file, 0, sizeof file);
  file.bfType = 0x4D42; /* "BM" */
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + imageBytes;
  info.biSizeImage = imageBytes;
  ok = fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&info, sizeof info, 1, out) == 1 &&
       fwrite(bits, 1, imageBytes, out) == imageBytes;
  /* fclose runs even after a failed write, and its own failure counts, as buffered bytes may be
     written only then. */
  return fclose(out) == 0 && ok;
}

int SaveClientScreenshot(HWND window, const char* path) {
  RECT client;
  POINT origin = {0, 0};
  BITMAPINFO info;
  void* bits = NULL;
  HDC screen, memory;
  HBITMAP bitmap;
  int ok = 0;
  GetClientRect(window, &client);
  ClientToScreen(window, &origin);
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = client.right - client.left;
  info.bmiHeader.biHeight = client.bottom - client.top; /* bottom-up, as BMP files are */
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  /* An empty client area returns here, before there is any GDI object to release. */
  if (info.bmiHeader.biWidth <= 0 || info.bmiHeader.biHeight <= 0) return 0;

  screen = GetDC(NULL);
  memory = CreateCompatibleDC(screen);
  bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  if (bitmap != NULL && bits != NULL) {
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, info.bmiHeader.biWidth, info.bmiHeader.biHeight, screen, origin.x, origin.y,
                SRCCOPY | CAPTUREBLT) != FALSE;
    /* GDI may batch the copy, so it is completed before the pixels are read directly through bits. */
    GdiFlush();
    /* The bitmap must be out of the DC before DeleteObject can free it. */
    SelectObject(memory, previous);
    if (ok) ok = WriteBitmapFile(path, &info.bmiHeader, bits);
  }
  if (bitmap != NULL) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(NULL, screen);
  return ok;
}
