// The public header's constants are the library's own: the host's margin limit,
// layout values, colour spaces and capture values compared, at compile time, with the ones the
// library's code uses. Compiled (not run) by tests/check_header.sh against the
// installed header; the library's native build cannot include the Windows header.
#include <vexturn.h>

#include "allocator/host_control.h"
#include "allocator/host_requests.h"
#include "scene/colour_space.h"
#include "scene/layout.h"

namespace vexturn {

static_assert(VEXTURN_LARGEST_MARGIN == allocator::kLargestMargin, "the largest margin");
static_assert(allocator::IsMargin(VEXTURN_LARGEST_MARGIN) && !allocator::IsMargin(VEXTURN_LARGEST_MARGIN + 1) &&
                  allocator::IsMargin(0) && !allocator::IsMargin(-1),
              "the margins the header promises are the ones the library takes");
static_assert(VEXTURN_FIT_LETTERBOX == scene::kFitLetterbox, "letterbox");
static_assert(VEXTURN_FIT_FILL == scene::kFitFill, "fill");
static_assert(VEXTURN_FIT_STRETCH == scene::kFitStretch, "stretch");
static_assert(VEXTURN_MARGIN_SQUEEZE == scene::kMarginSqueeze, "squeeze above the margin");
static_assert(VEXTURN_MARGIN_FIT == scene::kMarginFit, "fit above the margin");
static_assert(VEXTURN_MATRIX_AUTO == scene::kMatrixAuto, "the matrix left to the library");
static_assert(VEXTURN_MATRIX_BT601 == scene::kMatrixBt601, "BT.601");
static_assert(VEXTURN_MATRIX_BT709 == scene::kMatrixBt709, "BT.709");
static_assert(VEXTURN_RANGE_AUTO == scene::kRangeAuto, "the range left to the library");
static_assert(VEXTURN_RANGE_LIMITED == scene::kRangeLimited, "limited range");
static_assert(VEXTURN_RANGE_FULL == scene::kRangeFull, "full range");
static_assert(VEXTURN_CAPTURE_PICTURE == allocator::kCapturePicture, "the picture as the window shows it");
static_assert(VEXTURN_CAPTURE_FRAME == allocator::kCaptureFrame, "the frame as decoded");
static_assert(VEXTURN_CAPTURE_WAIT_MS == allocator::kCaptureWaitMilliseconds, "the wait for a frame being presented");

}  // namespace vexturn
