// Reading the player's command line into the Options of its playback.
#pragma once

#include <string>

#include "playback/options.h"

namespace play {

// Parses argv; on a bad or missing value writes the reason into `error` and returns false.
// `--help` sets `help`.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error);

}  // namespace play
