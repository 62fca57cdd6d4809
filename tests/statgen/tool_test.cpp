/*
 * Runs the statgen program as a separate process against a scratch post office and checks its exit
 * status, its summary file and the number of delivered messages. The fixture creates the post
 * office with the mailbox "stats" before each test, and Statgen supplies both on the command line.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vim/postoffice.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StatgenTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/statgen-tool-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_EQ(PostOfficeCreate(m_dir + "/po"), VIMSTS_SUCCESS);
    ASSERT_EQ(PostOfficeAddUser(m_dir + "/po", "stats", "secret"), VIMSTS_SUCCESS);
  }
  void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

  // Runs statgen on the test's post office with extra arguments; the exit status.
  int Statgen(const std::string& args) {
    // The extra arguments come last, so the cases with a --mailbox of their own rely on the later
    // one taking effect. Each run overwrites the stderr file.
    const std::string command = std::string(STATGEN_EXE) + " --postoffice '" + m_dir +
                                "/po' --mailbox stats " + args + " 2>" + m_dir + "/stderr";
    const int status = std::system(command.c_str());
    // A process that did not exit normally gives -1, which matches no expected status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string m_dir;
};

TEST_F(StatgenTool, DeliversTheRunAndWritesTheSameSummaryForTheSameSeed) {
  const std::string run = "--offices 3 --hours 2 --seed 8 --start 2026-03-01T06:00 --faults 0.1";
  ASSERT_EQ(Statgen(run + " --summary " + m_dir + "/one.json"), 0) << ReadFile(m_dir + "/stderr");
  ASSERT_EQ(Statgen(run + " --summary " + m_dir + "/two.json"), 0);
  const std::string summary = ReadFile(m_dir + "/one.json");
  EXPECT_EQ(summary, ReadFile(m_dir + "/two.json"));
  // Two hours hold 8 quarter-hour intervals, so 3 offices send 24 messages, even with faults on.
  EXPECT_NE(summary.find("\"messages\": 24,"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\"start\": \"2026-03-01T06:00\""), std::string::npos);

  std::vector<PostOfficeMessageInfo> listed;
  ASSERT_EQ(PostOfficeList(m_dir + "/po", "stats", &listed), VIMSTS_SUCCESS);
  EXPECT_EQ(listed.size(), 48u);  // two runs of 3 offices x 8 intervals
}

TEST_F(StatgenTool, RefusesWhatItCannotDo) {
  // Status 2 is for arguments refused outright, 1 for a well-formed name without a mailbox. Adding
  // 72 hours to 30 December 2038 ends in 2039.
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"--offices 0", 2},
      {"--start 2026-02-30T00:00", 2},
      {"--start 2038-12-30T00:00 --hours 72", 2},
      {"--faults 1.5", 2},
      {"--colour", 2},
      {"--mailbox ../../etc", 2},
      {"--mailbox nobody --hours 1", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Statgen(c.args), c.status) << c.args;
}

}  // namespace
