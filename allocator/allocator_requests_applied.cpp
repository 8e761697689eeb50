// How frames and repaints act on the host's requests, the one place that says so:
// - a margin request goes into the scene at the next frame; for a window whose
//   client area changed since it was last seen, it means a new device (the frame
//   is dropped), even when it repeats the margin the scene already has;
// - a turn or a layout never needs a new device: the next frame or repaint gives
//   it to the scene on the device it has;
// - a colour space needs none either: the next frame or repaint converts with it;
// - a repaint leaves a margin request to the next frame, which may make a device.
#include "allocator/allocator.h"

namespace vexturn::allocator {

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

HRESULT CAllocator::TakeUpMargin(const HostRequestRecord& asked, bool& newDevice) noexcept {
  newDevice = false;
  if (asked.marginSerial == takenUp.margin) return S_OK;
  RECT client{};
  if (!ReadClientRect(client)) return kWindowGone;
  bottomMargin = asked.margin;
  scene.SetBottomMargin(bottomMargin);
  takenUp.margin = asked.marginSerial;
  newDevice = !SameRect(client, lastClientRect);
  lastClientRect = client;
  return S_OK;
}

void CAllocator::TakeUpPictureRequests(const HostRequestRecord& asked) noexcept {
  if (asked.layoutSerial != takenUp.layout) {
    // Only recorded in the scene: the drawing acts on it.
    scene.SetLayout(asked.layout);
    takenUp.layout = asked.layoutSerial;
  }
  if (asked.rotationSerial != takenUp.rotation) {
    // Only recorded in the scene too: the placement of the next drawing turns it.
    rotation = asked.rotation;
    scene.Rotate(rotation);
    takenUp.rotation = asked.rotationSerial;
  }
  if (asked.colourSpaceSerial != takenUp.colourSpace) {
    // Matrix and range together, as the host sent them.
    colourMatrix = asked.colourMatrix;
    colourRange = asked.colourRange;
    takenUp.colourSpace = asked.colourSpaceSerial;
  }
}

}  // namespace vexturn::allocator
