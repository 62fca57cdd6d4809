// Running without a person: the choice of backend, the answers file, the lines written
// for message boxes and unattended dialogs, and the test's modal hook.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>

#include "user/internal.h"
#include "user/headless_format.h"
#include "user/menuloop.h"
#include "win/user_host.h"

namespace user {

namespace {

// Decides whether the program runs without a display and keeps what such a run needs in one
// process-wide Settings: queued answers, written lines, the backend and the modal hook. Load reads
// the environment on first need, and its result stands until WinReloadSettings. Answers leave the
// queue from the front, through NextAnswer, while the text helpers convert between captions,
// quoted text, words and button ids.
struct Settings {
  bool loaded = false;
  bool headless = true;
  std::deque<std::string> answers;
  std::vector<std::string> lines;
  std::unique_ptr<Backend> backend;
  WinModalHook hook = nullptr;
  void* hookContext = nullptr;
};

// Never deleted, so code that runs during process exit can still use it.
Settings& S() {
  static Settings* s = new Settings;
  return *s;
}

// Replaces only the headless flag and the answers; lines, hook and an existing backend survive a
// reload.
void Load() {
  Settings& s = S();
  if (s.loaded) return;
  s.loaded = true;
  const char* forced = getenv("BRISLE_HEADLESS");
  const char* display = getenv("DISPLAY");
  // An unset, empty or "0" BRISLE_HEADLESS leaves the choice to DISPLAY, so "0" without a display
  // is still headless.
  s.headless = (forced && strcmp(forced, "0") != 0 && *forced) || !display || !*display;
  s.answers.clear();
  if (const char* file = getenv("BRISLE_ANSWERS")) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t start = line.find_first_not_of(" \t");
      // Blank lines and # comments are skipped. Leading blanks are cut because NextAnswer compares
      // from the first character.
      if (start == std::string::npos || line[start] == '#') continue;
      s.answers.push_back(line.substr(start));
    }
  }
}

}  // namespace

bool Headless() {
  Load();
  return S().headless;
}

// For kind "box", the line "box Yes" gives "Yes" and "box" gives an empty string, but "boxes Yes"
// is refused. A refused line stays at the front and holds back those behind it.
bool NextAnswer(const std::string& kind, std::string* words) {
  Load();
  auto& list = S().answers;
  if (list.empty()) return false;
  const std::string& line = list.front();
  if (line.compare(0, kind.size(), kind) != 0 || (line.size() > kind.size() && line[kind.size()] != ' ')) return false;
  *words = line.size() > kind.size() ? line.substr(kind.size() + 1) : "";
  // Last, because line refers to the element removed here.
  list.pop_front();
  return true;
}

void WriteHeadlessLine(const std::string& line) {
  S().lines.push_back(line);
  fprintf(stderr, "%s\n", line.c_str());
  fflush(stderr);
}

// Made on first use and owned by Settings. If no X11 backend can be made, the headless one takes
// over and the flag follows, so Headless() agrees with it.
Backend* CurrentBackend() {
  Settings& s = S();
  if (!s.backend) {
    if (!Headless()) s.backend = MakeX11Backend();
    if (!s.backend) {
      s.headless = true;
      s.backend = MakeHeadlessBackend();
    }
  }
  return s.backend.get();
}

// True means only that a hook was set and called, not that it did anything with the dialog.
bool RunModalHook(HWND modal, const char* kind) {
  Settings& s = S();
  if (!s.hook) return false;
  s.hook(modal, kind, s.hookContext);
  return true;
}

}  // namespace user

using namespace user;

BOOL WinIsHeadless() { return Headless(); }

void WinReloadSettings() {
  S().loaded = false;
  Load();
  ResetRunFor();
}

void WinSetAnswers(const std::vector<std::string>& lines) {
  // Loads first; otherwise a later first Load would clear the answers given here.
  Load();
  S().answers.assign(lines.begin(), lines.end());
}

const std::vector<std::string>& WinHeadlessLines() { return S().lines; }
void WinClearHeadlessLines() { S().lines.clear(); }

void WinSetModalHook(WinModalHook hook, void* context) {
  S().hook = hook;
  S().hookContext = context;
}

void WinProgramEnds() {
  if (const char* shot = getenv("BRISLE_SCREENSHOT"))
    if (*shot) WinWriteScreenshot(shot);
}

namespace user {

// Drops spaces and single & marks, and turns && into one &: "&Save As" gives "SaveAs", "A && B"
// gives "A&B".
std::string HeadlessWord(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
    if (caption[i] == '&') ++i;
    if (caption[i] != ' ') out += caption[i];
  }
  return out;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    // Carriage returns are dropped, so a CR LF pair comes out as a single \n escape.
    if (c == '\r') continue;
    out += c;
  }
  return out + "\"";
}

// Quotes may open inside a word: 5="a b" OK gives the words 5=a b and OK. A pair of quotes alone
// gives an empty word, and an unclosed quote runs to the end of the line.
std::vector<std::string> SplitHeadlessWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (quoted && c == '\\' && i + 1 < line.size()) {
        char n = line[++i];
        word += n == 'n' ? '\n' : n;
        continue;
      }
      word += c;
    }
    words.push_back(word);
  }
  return words;
}

namespace {
// Indexed by button id from IDOK (1) to IDNO (7), so the order must follow those values.
const char* const kButtonWords[] = {nullptr, "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
}

int ButtonIdOf(const std::string& word) {
  for (int id = IDOK; id <= IDNO; ++id)
    if (SameText(word, kButtonWords[id])) return id;
  // Digits only: "12" gives 12, while "-1" and "5x" give 0.
  if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)); }))
    return atoi(word.c_str());
  return 0;
}

const char* ButtonWord(int id) { return id >= IDOK && id <= IDNO ? kButtonWords[id] : "?"; }

}  // namespace user
