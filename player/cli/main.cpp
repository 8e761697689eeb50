// vexturn-play: a small host application for vexturn.dll. It creates its window,
// builds a DirectShow graph with the VMR-9 in renderless mode (or drives the
// presenter with its own scripted renderer), attaches the presenter with
// LoadVexturn, plays the built-in test pattern or a video file and can save what
// the window shows. Here its main: the command line read, vexturn.dll loaded, the
// playback it asks for run, and the last line printed.
#include <objbase.h>

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/option_table.h"
#include "common/log.h"
#include "playback/session.h"

int main(int argc, char** argv) {
  using namespace play;
  Options options;
  bool help = false;
  std::string error;
  if (!ParseOptions(argc, argv, options, help, error)) {
    std::fprintf(stderr, "vexturn-play: %s\n%s", error.c_str(), UsageText());
    return kExitUsage;
  }
  if (help) {
    std::fputs(UsageText(), stdout);
    return kExitOk;
  }
  SetVerbose(options.verbose);

  int status = kExitFailed;
  PresentStats stats;
  stats.presentedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  {
    PresenterLibrary library;
    if (!library.Load(options.library, error)) {
      Log("%s", error.c_str());
    } else {
      const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      if (options.cycles > 0) {
        status = PlayPlaylist(options, library, stats);
      } else if (options.windows > 1) {
        status = PlayWindows(options, library, stats);
      } else {
        status = PlayInWindow(options, library, stats);
      }
      if (SUCCEEDED(com)) CoUninitialize();
      library.Unload();
    }
  }
  CloseHandle(stats.presentedEvent);
  std::printf("presented=%ld failed=%ld last_hr=%s\n", stats.presented.load(), stats.failed.load(),
              HexResult(static_cast<HRESULT>(stats.lastResult.load())).c_str());
  std::fflush(stdout);
  return status;
}
