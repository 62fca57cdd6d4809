/*
 * Gives each test a new temporary directory as its Windows directory and a clock set to a fixed
 * moment, and undoes both afterwards.
 */
#include "testenv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "monitor/resource.h"
#include "win/user_host.h"

void MonitorTest::SetUp() {
  // These settings belong to the whole process, so the first test makes them for all.
  static bool once = false;
  if (!once) {
    once = true;
    setenv("BRISLE_HEADLESS", "1", 1);
    WinReloadSettings();
    WinSetProgramModule(TalwiewModule());
  }
  // mkdtemp overwrites the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/monitor-test-XXXXXX";
  m_dir = mkdtemp(tmpl);
  setenv("BRISLE_WINDIR", m_dir.c_str(), 1);
  WinClockSetLocal(1995, 12, 19, 14, 3, 0);
}

void MonitorTest::TearDown() {
  std::filesystem::remove_all(m_dir);
  WinClockUseReal();
}

void MonitorTest::WriteWinFile(const char* name, const std::string& text) {
  std::ofstream(m_dir + "/" + name, std::ios::binary) << text;
}

std::string MonitorTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
