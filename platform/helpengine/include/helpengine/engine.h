// The help engine: what WinHelp starts. It is installed in the window system when a
// program starts (WinSetHelpEngine), so that every WinHelp request reaches it.
//
// Requests (WinHelp's command and data):
//   HELP_CONTEXT     the topic with the context number in data
//   HELP_INDEX       (also HELP_CONTENTS) the file's contents topic
//   HELP_PARTIALKEY  data points at a keyword: the one topic it names, else the Search
//                    dialog (an empty keyword: the Search dialog)
//   HELP_COMMAND     data points at a macro text (helpengine/macros.h), run on the file
//   HELP_QUIT        closes the help window
// The file is a DOS-style path of a compiled help file (helpengine/helpfile.h). A file
// that cannot be read, or a topic that it does not have, is reported in a message box and
// the request answers FALSE.
//
// The help window shows one topic at a time, with the buttons Contents, Search, Back
// and Print. Clicking a jump shows its topic; clicking a macro hotspot runs its macro.
// Print sends the topic to the default printer; the topics printed while one macro runs
// (a printed section) form one print job. Closing the window ends the session: the
// extension libraries of its files are freed.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

struct HelpEngineState {
  HWND window = nullptr;      // the help window, NULL when it is not open
  HWND topicView = nullptr;   // its child that shows the topic (text: the topic's title)
  std::string file;           // the DOS-style path of the file shown
  DWORD context = 0;          // the context number the topic was shown for
  std::string title;          // the topic's title
};

// What the help window shows now.
HelpEngineState HelpEngineCurrent();

// A hotspot of the topic shown, in the topic view's client coordinates.
struct HelpEngineHotspot {
  RECT rect;
  std::string text;
};
std::vector<HelpEngineHotspot> HelpEngineHotspots();

// Closes the help window (as HELP_QUIT does); nothing happens when it is not open.
void HelpEngineQuit();
