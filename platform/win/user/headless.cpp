// Running without a person: the choice of backend, the answers file, the lines written
// for message boxes and unattended dialogs, and the test's modal hook.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "user/internal.h"
#include "user/menuloop.h"
#include "win/user_host.h"

namespace user {

namespace {

struct Settings {
  bool loaded = false;
  bool headless = true;
  std::deque<std::string> answers;
  std::vector<std::string> lines;
  std::unique_ptr<Backend> backend;
  WinModalHook hook = nullptr;
  void* hookContext = nullptr;
};

Settings& S() {
  static Settings* s = new Settings;
  return *s;
}

void Load() {
  Settings& s = S();
  if (s.loaded) return;
  s.loaded = true;
  const char* forced = getenv("BRISLE_HEADLESS");
  const char* display = getenv("DISPLAY");
  s.headless = (forced && strcmp(forced, "0") != 0 && *forced) || !display || !*display;
  s.answers.clear();
  if (const char* file = getenv("BRISLE_ANSWERS")) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t start = line.find_first_not_of(" \t");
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

bool NextAnswer(const std::string& kind, std::string* words) {
  Load();
  auto& list = S().answers;
  if (list.empty()) return false;
  const std::string& line = list.front();
  if (line.compare(0, kind.size(), kind) != 0 || (line.size() > kind.size() && line[kind.size()] != ' ')) return false;
  *words = line.size() > kind.size() ? line.substr(kind.size() + 1) : "";
  list.pop_front();
  return true;
}

void WriteHeadlessLine(const std::string& line) {
  S().lines.push_back(line);
  fprintf(stderr, "%s\n", line.c_str());
  fflush(stderr);
}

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
