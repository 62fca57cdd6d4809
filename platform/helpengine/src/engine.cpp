// The help engine's session: WinHelp requests and the API callback of its extensions, the
// open help file, the topic shown and the history behind Back.
#include <fstream>
#include <sstream>

#include "internal.h"
#include "win/module.h"
#include "win/paths.h"
#include "win/user_host.h"

namespace helpengine {

extern const WinDialogTemplate kSearchDialog;  // search.cpp

namespace {

const WinResourceEntry kResources[] = {
    {RT_DIALOG, "HelpSearch", &kSearchDialog, sizeof kSearchDialog},
};
const WinModuleDescriptor kModule = {"HELPENG", nullptr, 0, kResources, 1, nullptr, 0};

// 16u << 20 is 16,777,216 bytes; a file of exactly that size still passes, since ReadAll refuses
// only larger ones.
constexpr size_t kLargestFile = 16u << 20;  // larger files are not help files of ours

BOOL EngineWinHelp(HWND, LPCSTR file, UINT command, DWORD_PTR data) { return Command(file, command, data); }

// The engine is there from the start: WinHelp reaches it, and its module (with the
// Search dialog) is registered like every other.
[[maybe_unused]] const bool kInstalled = [] {
  WinSetHelpEngine(EngineWinHelp);
  WinModuleInstance(&kModule);
  return true;
}();

bool HasDirectory(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

// Keeps the separator, so a bare name can be appended directly: "C:\HELP\A.HLP" gives "C:\HELP\",
// "C:A.HLP" gives "C:", and a bare name gives "".
std::string DirectoryOf(const std::string& dosPath) {
  size_t slash = dosPath.find_last_of("\\/:");
  return slash == std::string::npos ? "" : dosPath.substr(0, slash + 1);
}

bool ReadAll(const std::string& hostPath, std::string* bytes, std::string* why) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    *why = "it does not exist or cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  if (bytes->size() > kLargestFile) {
    *why = "it is too large";
    return false;
  }
  return true;
}

}  // namespace

Session& S() {
  static Session session;
  return session;
}

HINSTANCE EngineInstance() { return WinModuleInstance(&kModule); }

void Report(const std::string& text) {
  MessageBox(S().window, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
}

// Makes the named file the session's current one; an empty name keeps the file already open. The
// new file is read and decoded into its own object first, so a failure leaves the current file and
// topic as they were.
BOOL OpenFile(const std::string& name) {
  Session& s = S();
  if (name.empty()) {
    if (s.file) return TRUE;
    Report("No help file was named.");
    return FALSE;
  }
  std::string dosPath = name;
  // A bare name is looked for beside the open file, or in the program directory when none is open:
  // with C:\HELP\A.HLP open, "B.HLP" becomes C:\HELP\B.HLP.
  if (!HasDirectory(name))
    dosPath = (s.file ? DirectoryOf(s.file->dosPath) : WinDosPath(WinProgramDirectory()) + "\\") + name;
  const std::string hostPath = WinHostPath(dosPath.c_str());
  // Returning early here keeps s.topic valid and avoids registering the routines again.
  if (s.file && s.file->hostPath == hostPath) return TRUE;
  std::string bytes, why;
  auto open = std::make_unique<OpenHelpFile>();
  if (!ReadAll(hostPath, &bytes, &why) || !DecodeHelpFile(bytes, &open->file, &why)) {
    Report("The help file " + dosPath + " cannot be opened: " + why + ".");
    return FALSE;
  }
  open->dosPath = dosPath;
  open->hostPath = hostPath;
  s.topic = nullptr;  // it pointed into the file replaced here
  s.file = std::move(open);
  RegisterRoutines(s.file->file);
  return TRUE;
}

BOOL ShowTopic(uint32_t context, bool remember) {
  Session& s = S();
  if (!s.file) return FALSE;
  const Topic* topic = s.file->file.Find(context);
  if (topic == nullptr) {
    Report("The help file " + s.file->dosPath + " has no topic for context " + std::to_string(context) + ".");
    return FALSE;
  }
  // OpenFile may already have replaced s.file, so the place being left comes from shownPath and
  // context, which change only once a topic is really shown. Going from context 1000 of A.HLP to
  // B.HLP pushes {A.HLP, 1000}; asking again for the topic on show pushes nothing.
  if (remember && !s.shownPath.empty() && !(s.shownPath == s.file->dosPath && s.context == context))
    s.history.push_back(Place{s.shownPath, s.context});
  if (!EnsureWindow()) {
    Report("The help window cannot be opened.");
    return FALSE;
  }
  s.topic = topic;
  s.context = context;
  s.shownPath = s.file->dosPath;
  TopicChanged();
  return TRUE;
}

BOOL ShowContents() { return S().file ? ShowTopic(S().file->file.contents) : FALSE; }

void Back() {
  Session& s = S();
  if (s.history.empty()) return;
  Place place = s.history.back();
  s.history.pop_back();
  // Passing false keeps the topic being left out of the history; otherwise repeated Back calls
  // would swing between two topics.
  if (OpenFile(place.dosPath)) ShowTopic(place.context, false);
}

BOOL Command(LPCSTR file, UINT command, DWORD_PTR data) {
  // Handled before OpenFile, so quitting neither needs nor loads a file.
  if (command == HELP_QUIT) {
    EndSession();
    return TRUE;
  }
  if (command != HELP_CONTEXT && command != HELP_INDEX && command != HELP_PARTIALKEY && command != HELP_COMMAND)
    return FALSE;
  if (!OpenFile(file ? file : "")) return FALSE;
  // For HELP_CONTEXT data is a number, not an address, so text must be used only in the keyword
  // and macro cases.
  const char* text = data ? reinterpret_cast<const char*>(data) : "";
  switch (command) {
    case HELP_CONTEXT:
      return ShowTopic(static_cast<uint32_t>(data));
    case HELP_INDEX:
      return ShowContents();
    case HELP_PARTIALKEY:
      // No topic is set when the session is new or OpenFile has just switched files; the contents
      // topic is then shown first, which also opens the window.
      if (!S().topic && !ShowContents()) return FALSE;
      return SearchKeyword(text);
    default:  // HELP_COMMAND
      if (!S().topic && !ShowContents()) return FALSE;
      return RunMacro(text);
  }
}

void EndSession() {
  Session& s = S();
  if (s.window) {
    DestroyHelpWindow();  // its WM_DESTROY comes back to WindowClosed
    return;
  }
  // A file can be open without a window, for example after a request for a missing context, and
  // still has to be released.
  WindowClosed();
}

void WindowClosed() {
  Session& s = S();
  s.window = nullptr;
  s.topicView = nullptr;
  s.topic = nullptr;
  s.shownPath.clear();
  s.history.clear();
  // Extension code may be running below (a macro that pumped messages): the libraries
  // are freed when it has returned.
  if (s.macroDepth > 0) {
    s.freePending = true;
    return;
  }
  FreeExtensions();
  s.file.reset();
}

}  // namespace helpengine

using namespace helpengine;

HelpEngineState HelpEngineCurrent() {
  HelpEngineState state;
  Session& s = S();
  state.window = s.window;
  state.topicView = s.topicView;
  // After a file switch topic is null until the next one is shown; file, context and title then
  // keep their defaults.
  if (s.window && s.topic) {
    state.file = s.shownPath;
    state.context = s.context;
    state.title = s.topic->title;
  }
  return state;
}

std::vector<HelpEngineHotspot> HelpEngineHotspots() { return VisibleHotspots(); }

void HelpEngineQuit() { EndSession(); }
