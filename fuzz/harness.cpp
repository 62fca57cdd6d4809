/*
 * Gives the process one scratch directory, made by the first call that needs a path in it, and
 * builds the targets' file helpers on that directory. StartHeadless points the Windows directory
 * and TMPDIR into it through environment variables and only then reloads the settings. A failed
 * write or check ends in Fail, which aborts, while the read and query helpers turn an unreadable
 * or absent file into an empty string, false or 0.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "win/clock.h"
#include "win/user_host.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

struct ScratchDir {
  std::string path;
  pid_t owner = 0;
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp overwrites the six X in place,
    // so the template has to be a writable string.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/brisle-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      std::perror("fuzz: cannot make a scratch directory");
      std::abort();
    }
    path = tmpl;
    owner = getpid();
  }
  ~ScratchDir() {
    // A child forked by a target leaves the directory to its parent.
    if (getpid() != owner) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

ScratchDir& Dir() {
  static ScratchDir dir;
  return dir;
}

}  // namespace

const std::string& Scratch() { return Dir().path; }

std::string ScratchPath(const std::string& name) { return Scratch() + "/" + name; }

void ClearScratch() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(Scratch(), ec)) fs::remove_all(e.path(), ec);
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail(__FILE__, __LINE__, ("cannot write " + path).c_str());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  const uintmax_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

void StartHeadless() {
  setenv("BRISLE_HEADLESS", "1", 1);
  const std::string win = ScratchPath("windows");
  fs::create_directories(win);
  setenv("BRISLE_WINDIR", win.c_str(), 1);
  // The ScratchPath call above has already made the scratch directory, so changing TMPDIR here
  // does not move it; only later readers of the variable see the new value.
  const std::string tmp = ScratchPath("tmp");
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  WinReloadSettings();
  WinClockUseVirtual();
}

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "fuzz: %s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
