// What a frame source asks of the host before each frame: the host does what its
// schedule says for that frame (resize the window, send a margin request) first.
#pragma once

#include "common/windows_headers.h"

namespace play {

class FrameGate {
 public:
  virtual ~FrameGate() = default;
  // Called before frame `frame` (0-based) is delivered, on the source's thread.
  // Returns false when the source is to stop (stopEvent set, or the host gave up).
  virtual bool BeforeFrame(int frame, HANDLE stopEvent) = 0;
};

}  // namespace play
