// exprtool as a process: one line per formula, errors as codes and exit status 1, and the
// locale read from WIN.INI [intl].

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Runs exprtool with args (already quoted for the shell) in a Windows directory whose
// WIN.INI holds intl; returns its output and sets *status.
std::string RunTool(const std::string& args, const std::string& intl, int* status) {
  char dir[] = "/tmp/exprtoolXXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  if (!intl.empty()) std::ofstream(std::string(dir) + "/WIN.INI") << "[intl]\n" << intl;
  const std::string command = "BRISLE_WINDIR=" + std::string(dir) + " bin/exprtool " + args;
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  const int rc = p ? pclose(p) : -1;
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::string cleanup = "rm -rf " + std::string(dir);
  EXPECT_EQ(system(cleanup.c_str()), 0);
  return out;
}

TEST(ExprTool, PrintsOneLinePerFormula) {
  int status = -1;
  std::string out = RunTool("--field qty=number:4 --field day=date:19910421 --field who=text:Ann "
                        "--field t=time:13050750 --field ok=boolean:T --field none=number: "
                        "'qty * 2.5' 'day + 30' 'who' 't' 'not ok' 'none' 'none + 1'",
                        "", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "number 10\n"
            "date 19910521\n"
            "text Ann\n"
            "time 13050750\n"
            "boolean F\n"
            "number blank\n"
            "number 1\n");
}

TEST(ExprTool, ErrorsAreCodesAndTheStatusIsOne) {
  int status = -1;
  std::string out = RunTool("'(1' 'Left(1)' '1 +' 'nofield'", "", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "error 33012\nerror -2001\nerror -2002\nerror -2004\n");
}

TEST(ExprTool, FollowsTheLocaleOfWinIni) {
  int status = -1;
  std::string out = RunTool("'1,5 * 2 = 3' 'If(1 = 1; 2; 3)' \"TextToDate('21.4.1991')\"",
                        "sDecimal=,\nsList=,\nsShortDate=dd.MM.yyyy\n", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "boolean T\nnumber 2\ndate 19910421\n");
}

}  // namespace
