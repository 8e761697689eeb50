// The host's video window: its class, its window procedure, its sizes.
#include "window/player_window.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "common/com_ref.h"
#include "common/log.h"

namespace play {
namespace {

constexpr wchar_t kClassName[] = L"VexturnPlayWindow";

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // The presenter paints every pixel of the client area.
    case WM_PAINT: {
      // Without this the update region would stay invalid and Windows would send WM_PAINT again
      // and again.
      ValidateRect(window, nullptr);
      // The owner is null until Create has stored it, and messages already arrive while
      // CreateWindowExW runs.
      const auto* const owner = reinterpret_cast<const PlayerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (owner != nullptr) owner->Paint();
      return 0;
    }
    case WM_CLOSE:
      return 0;  // The player ends by itself after the last frame.
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool RegisterOnce() {
  // Once for the process, whichever of the windows' threads comes first.
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

bool IsPlayerWindow(HWND window) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  return std::wcscmp(className, kClassName) == 0;
}

std::wstring Widen(const std::string& text) {
  std::wstring wide;
  // Each byte becomes one character; going through unsigned char keeps 0xE9 at 0x00E9 instead of
  // sign-extending it to 0xFFE9. Multi-byte encodings are not decoded.
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

struct HideContext {
  HWND keep;
  DWORD process;
};

BOOL CALLBACK HideOther(HWND window, LPARAM parameter) {
  const auto* const context = reinterpret_cast<const HideContext*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // The player's other windows (--windows) stay: they do not overlap this one.
  if (window != context->keep && process == context->process && IsWindowVisible(window) && !IsPlayerWindow(window)) {
    if (Verbose()) {
      wchar_t className[128] = {};
      GetClassNameW(window, className, 128);
      char narrow[128] = {};
      for (int i = 0; i < 127 && className[i] != 0; ++i) narrow[i] = static_cast<char>(className[i] & 0x7F);
      Log("hiding a window of this process: class %s", narrow);
    }
    ShowWindow(window, SW_HIDE);
  }
  // TRUE keeps EnumWindows going to the next window.
  return TRUE;
}

}  // namespace

PlayerWindow::~PlayerWindow() {
  // Windows lets only the thread that created a window destroy it, so this object must end on that
  // thread.
  if (window_ != nullptr) DestroyWindow(window_);
}

SIZE PlayerWindow::OuterSize(int clientWidth, int clientHeight) {
  RECT outer{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
  return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

bool PlayerWindow::Create(const std::string& title, int x, int y, int clientWidth, int clientHeight) {
  if (!RegisterOnce()) return false;
  const SIZE outer = OuterSize(clientWidth, clientHeight);
  window_ = CreateWindowExW(0, kClassName, Widen(title).c_str(), kStyle, x, y, outer.cx, outer.cy, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) return false;
  // The window procedure reads this pointer back, so the object must stay at its address while the
  // window exists. It is stored before the window is shown, so that the first WM_PAINT finds its
  // owner.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  PumpMessages();
  if (!SetClientSize(clientWidth, clientHeight)) return false;
  // On top once, before any frame: raised later, a window whose picture came
  // through Vulkan shows its background until the next present (Wine 8.0 with DXVK).
  BringToFront();
  return true;
}

bool PlayerWindow::SetClientSize(int clientWidth, int clientHeight) {
  // The frame's size may differ from what AdjustWindowRectEx says (a window manager,
  // or none): measure and correct, a few times at most.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const SIZE now = ClientSize();
    if (now.cx == clientWidth && now.cy == clientHeight) return true;
    RECT outer{};
    GetWindowRect(window_, &outer);
    // The outer size is corrected by what the client area lacks: for a client width of 640,
    // measured 632 with an outer width of 648, the next try is 656.
    const int width = (outer.right - outer.left) + (clientWidth - now.cx);
    const int height = (outer.bottom - outer.top) + (clientHeight - now.cy);
    SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
  }
  const SIZE now = ClientSize();
  return now.cx == clientWidth && now.cy == clientHeight;
}

bool PlayerWindow::Minimize() {
  // Measured before minimizing, since a minimized window no longer has its normal client area;
  // Restore compares against this size.
  beforeMinimize_ = ClientSize();
  ShowWindow(window_, SW_MINIMIZE);
  PumpMessages();
  return IsIconic(window_) != FALSE;
}

bool PlayerWindow::Restore() {
  ShowWindow(window_, SW_RESTORE);
  PumpMessages();
  const SIZE now = ClientSize();
  return IsIconic(window_) == FALSE && now.cx == beforeMinimize_.cx && now.cy == beforeMinimize_.cy;
}

void PlayerWindow::Close() {
  if (window_ != nullptr) DestroyWindow(window_);
  // Cleared so that the destructor does not destroy the window a second time.
  window_ = nullptr;
  closed_ = true;
  PumpMessages();
}

SIZE PlayerWindow::ClientSize() const {
  RECT client{};
  GetClientRect(window_, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

POINT PlayerWindow::ClientOrigin() const {
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  return origin;
}

void PlayerWindow::BringToFront() {
  HideContext context{window_, GetCurrentProcessId()};
  // EnumWindows returns only after the last callback, so context may live on the stack.
  EnumWindows(HideOther, reinterpret_cast<LPARAM>(&context));
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(window_);
  PumpMessages();
}

void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

int WaitPumping(const HANDLE* handles, DWORD count, DWORD timeoutMs) {
  // The deadline is fixed once, so that a stream of messages cannot lengthen the wait.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    PumpMessages();
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return -1;
    // The cap keeps the value below INFINITE, 0xFFFFFFFF, which would wait without end.
    const DWORD left = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0xFFFFFFF0ull));
    const DWORD result = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_ALLINPUT);
    // With 2 handles, results 0 and 1 name the signalled handle and 2 means that a message came.
    // With none, as in SleepPumping, no result passes this test and the wait runs to its deadline
    // unless it fails.
    if (result < WAIT_OBJECT_0 + count) return static_cast<int>(result - WAIT_OBJECT_0);
    if (result == WAIT_TIMEOUT) {
      PumpMessages();
      return -1;
    }
    if (result == WAIT_FAILED) return -1;
    // A message arrived: dispatch it and wait again.
  }
}

void SleepPumping(DWORD milliseconds) { WaitPumping(nullptr, 0, milliseconds); }

}  // namespace play
