// Runs the dbtool of the build (DBTOOL_PATH, given by the test's target) for the tests.
#pragma once

#include <cstdio>
#include <string>

// Runs dbtool with the arguments through the shell: its output and error output, and in
// status what pclose answers (-1 when it could not be started). With seconds, a run that
// takes longer is stopped and exits with status 124.
inline std::string RunDbtool(const std::string& args, int* status, int seconds = 0) {
  std::string out;
  const std::string limit = seconds > 0 ? "timeout " + std::to_string(seconds) + " " : "";
  FILE* p = popen((limit + DBTOOL_PATH + " " + args + " 2>&1").c_str(), "r");
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  *status = p ? pclose(p) : -1;
  return out;
}
