// The table of the player's command-line options: a row an option, with the
// argument it takes, what it sets and its help; the usage text is made from it.
#pragma once

#include <string>

#include "playback/options.h"

namespace play {

struct OptionRow {
  const char* name;      // "--frames"
  const char* argument;  // as the usage shows it ("N", "WxH@FRAME"); null: a flag, with none
  const char* help;      // the usage's lines for it, '\n' between them
  // Sets what the option sets from its argument (empty for a flag); false when the
  // argument is bad.
  bool (*apply)(const std::string& value, Options& options);
};

// The row named `name`, or null.
const OptionRow* FindOption(const std::string& name);
// "usage: vexturn-play [options]", a line or more a row, and the last line's form.
const char* UsageText();

}  // namespace play
