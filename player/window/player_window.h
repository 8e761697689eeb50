// The host's video window: created at its first client size and put on top once,
// before any frame; resized on request.
#pragma once

#include "common/windows_headers.h"

#include <functional>
#include <string>

namespace play {

class PlayerWindow {
 public:
  PlayerWindow() = default;
  PlayerWindow(const PlayerWindow&) = delete;
  PlayerWindow& operator=(const PlayerWindow&) = delete;
  ~PlayerWindow();

  // The window's outer size for a client area of this size.
  static SIZE OuterSize(int clientWidth, int clientHeight);
  // Creates and shows the window with exactly this client size, on top of every
  // other (BringToFront). False on failure.
  bool Create(const std::string& title, int x, int y, int clientWidth, int clientHeight);
  // Changes the client size (the window's outer size follows); true when the client
  // area has the size asked for afterwards.
  bool SetClientSize(int clientWidth, int clientHeight);
  // Minimises the window; Restore brings it back, true when its client area has the
  // size it had before.
  bool Minimize();
  bool Restore();
  // Destroys the window now (the host closing it); Handle() is null from then on.
  void Close();
  bool Closed() const { return closed_; }
  HWND Handle() const { return window_; }
  // Called on every WM_PAINT once the window is validated: the presenter draws
  // the client area. Empty: nothing is drawn.
  void SetPaintHandler(std::function<void()> handler) { paint_ = std::move(handler); }
  void Paint() const {
    if (paint_) paint_();
  }
  SIZE ClientSize() const;
  // The client area's top-left corner in screen coordinates.
  POINT ClientOrigin() const;

  // Puts the window above every other, the renderer's own video window included,
  // and hides the other top-level windows of this process.
  void BringToFront();

 private:
  HWND window_ = nullptr;
  static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
  SIZE beforeMinimize_{0, 0};
  bool closed_ = false;
  std::function<void()> paint_;
};

// Dispatches every message waiting for this thread.
void PumpMessages();
// Waits for one of `handles` (or the timeout) while dispatching this thread's messages.
// Returns the index of the signalled handle, or -1 on timeout.
int WaitPumping(const HANDLE* handles, DWORD count, DWORD timeoutMs);
// Sleeps while dispatching messages.
void SleepPumping(DWORD milliseconds);

}  // namespace play
