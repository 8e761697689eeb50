// What follows from the options themselves: a layout request applied, the last pause.
#include "playback/options.h"

namespace play {

void LayoutEvent::ApplyTo(VexturnLayout& layout) const {
  if (fit) layout.fit = values.fit;
  if (margin) layout.margin = values.margin;
  if (mirror) layout.mirror = values.mirror;
  if (background) layout.background = values.background;
}

int LastPauseFrame(const Options& options) {
  int last = -1;
  for (const auto& event : options.actions) {
    if (event.action == HostAction::Pause && event.frame > last) last = event.frame;
  }
  return last;
}

}  // namespace play
