// The self-test of the checker's model of the layouts: synthetic screenshots,
// painted from the model's placement of a case (or of a deliberately different
// case, or spoilt afterwards), judged by the same code as real screenshots. The
// judging must pass the right picture and fail a squeezed picture under MARGIN_FIT,
// bands under FILL, a letterboxed picture under STRETCH, an unmirrored picture under
// --mirror, and bands or a margin strip not in the background colour.
#pragma once

namespace e2e {

// Runs the table of synthetic screenshots; prints and counts the wrong verdicts.
int LayoutSelfTest();

}  // namespace e2e
