// Inside the help engine: the session (the file shown, history, extensions) and what the
// window, layout, macro, search and print parts share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "helpengine/engine.h"
#include "helpengine/helpfile.h"
#include "helpengine/macros.h"
#include "win/gdi.h"
#include "win/user.h"

namespace helpengine {

// ---- The session (engine.cpp) ----

struct OpenHelpFile {
  std::string dosPath;   // as asked for
  std::string hostPath;  // the Linux file
  HelpFile file;
};

struct RegisteredRoutine {
  std::string name;  // upper case
  FARPROC proc = nullptr;
  RoutineFormat format;
};

struct LoadedExtension {
  std::string library;  // as the file names it, upper case
  HINSTANCE instance = nullptr;
};

struct Place {
  std::string dosPath;
  uint32_t context;
};

struct Session {
  std::unique_ptr<OpenHelpFile> file;  // the file shown
  const Topic* topic = nullptr;        // the topic shown
  uint32_t context = 0;                // the context number it was shown for
  std::string shownPath;               // the file of the topic shown
  std::vector<Place> history;          // for Back, the newest last
  HWND window = nullptr;               // the help window
  HWND topicView = nullptr;
  std::vector<LoadedExtension> extensions;
  std::vector<RegisteredRoutine> routines;
  int macroDepth = 0;                  // macros running, nested
  HDC printJob = nullptr;              // the print job of the macro running, if it printed
  bool freePending = false;            // the window closed while a macro ran
};

Session& S();
HINSTANCE EngineInstance();
// Carries out a help command (WinHelp's, or an extension's through the API callback).
BOOL Command(LPCSTR file, UINT command, DWORD_PTR data);
// Shows a topic of the open file (the help window is made when needed); remember: push the
// place shown before on the history. FALSE (reported) when the topic does not exist.
BOOL ShowTopic(uint32_t context, bool remember = true);
BOOL ShowContents();
// Opens the file (a name without directory: beside the open file, else in the program
// directory) and makes it the open one; FALSE when it cannot be read (reported).
BOOL OpenFile(const std::string& dosPath);
void Back();
// A message box over the help window (or the desktop) with the engine's caption.
void Report(const std::string& text);
// Ends the session: the window goes, the extensions are freed.
void EndSession();
// The help window is gone (its WM_DESTROY): the session ends.
void WindowClosed();

// ---- The window (window.cpp) ----
// Makes the help window when it is not there; false when it cannot be made.
bool EnsureWindow();
// The topic changed: lay it out again, scroll to the top, repaint, set the titles.
void TopicChanged();
void DestroyHelpWindow();
std::vector<HelpEngineHotspot> VisibleHotspots();

// ---- Layout (layout.cpp) ----
struct Piece {
  int x, y, cx, cy;   // the text's box
  int font;           // Font* below
  std::string text;
  int hotspot = -1;   // index into the topic's hotspots, -1 for plain text
};
struct HotspotTarget {
  RunKind kind;
  uint32_t context;
  std::string macro;
  std::string text;
};
struct TopicLayout {
  std::vector<Piece> pieces;
  std::vector<HotspotTarget> hotspots;
  int height = 0;  // of everything laid out
};
enum Font { kTitleFont, kHeadingFont, kBodyFont, kLinkFont, kFontCount };
// The fonts of a layout at a resolution (pixels per inch); the caller deletes them.
struct Fonts {
  HFONT font[kFontCount];
  explicit Fonts(int dpi);
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
};
// Lays the topic out for width pixels at dpi, measuring with dc.
TopicLayout LayoutTopic(HDC dc, const Fonts& fonts, const Topic& topic, int width, int dpi);
// Draws the pieces that meet [top, bottom) of the layout at (dx, dy - top).
void DrawPieces(HDC dc, const Fonts& fonts, const TopicLayout& layout, int top, int bottom, int dx, int dy);

// ---- Macros (macros.cpp) ----
// Runs a macro text on the open file; FALSE (reported) when it is wrong or a call fails.
BOOL RunMacro(const std::string& text);
// Loads the file's extension libraries and registers their routines (faults reported).
void RegisterRoutines(const HelpFile& file);
void FreeExtensions();

// ---- Search (search.cpp) ----
// Runs the Search dialog with the keyword (may be empty) in its box; shows the topic
// chosen. FALSE when nothing was chosen.
BOOL RunSearch(const std::string& keyword);
// HELP_PARTIALKEY: the one topic the keyword names, else the Search dialog.
BOOL SearchKeyword(const std::string& keyword);

// ---- Printing (print.cpp) ----
// Prints the topic shown: into the job of the macro running, else as a job of its own.
BOOL PrintTopic();
// Ends the job of the macros that have finished.
void EndPrintJob();

}  // namespace helpengine
