// Runs the dbtool of the build (DBTOOL_PATH, given by the test's target) for the tests.
#pragma once

#include <cstdio>
#include <string>

// Runs dbtool with the arguments through the shell: its output and error output, and in
// status what pclose answers (-1 when it could not be started).
inline std::string RunDbtool(const std::string& args, int* status) {
  std::string out;
  FILE* p = popen((std::string(DBTOOL_PATH) + " " + args + " 2>&1").c_str(), "r");
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  *status = p ? pclose(p) : -1;
  return out;
}
