// The post-office tool from the command line: its commands, exit codes and messages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vim/postoffice.h"

namespace fs = std::filesystem;
// The tool runs with the test's own environment, which posix_spawn takes from this array.
extern char** environ;

namespace {

// The outcome of one run. The status is the exit code, or -1 when the tool could not be started or
// was ended by a signal, so it then matches neither 0 nor 1.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool with args, input on its standard input (not a terminal).
ToolRun Tool(const fs::path& root, std::vector<std::string> args, const std::string& input = "") {
  // Each call overwrites these three files in root, so the output of a run is kept only in the
  // returned copy.
  fs::path in = root / "in", out = root / "out", err = root / "err";
  std::ofstream(in) << input;
  // The program's name goes in as argv[0] before the pointers below are taken, because inserting
  // moves the strings they point into.
  args.insert(args.begin(), POSTOFFICE_EXE);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  // O_TRUNC matters here: the rest of a longer earlier output would otherwise stay behind a
  // shorter one.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  ToolRun r{-1, "", ""};
  if (posix_spawn(&pid, POSTOFFICE_EXE, &fa, nullptr, argv.data(), environ) == 0) {
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  auto slurp = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(PostOfficeTool, CreatesUsersDeliversAndLists) {
  char tmpl[] = "/tmp/potoolXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path root = tmpl, po = root / "PO";
  // Each line is 17 bytes with its LF, which makes the 34 bytes the listing must show.
  std::ofstream(root / "QZMSTAT") << "Stat: /rcdbeg=51\nStat: /rcdend=51\n";

  EXPECT_EQ(Tool(root, {"create", po}).status, 0);
  EXPECT_EQ(Tool(root, {"adduser", po, "STATS"}, "pa ss\n").status, 0);
  // User names clash without regard to case, so stats is taken once STATS exists.
  ToolRun dup = Tool(root, {"adduser", po, "stats"}, "x\n");
  EXPECT_EQ(dup.status, 1);
  EXPECT_NE(dup.err.find("already exists"), std::string::npos);
  EXPECT_EQ(Tool(root, {"adduser", po, "../etc"}, "x\n").status, 1);

  VIMInitialize();
  VIMSESSION s = 0;
  // The blank is part of the password, while the LF that ended the input line is not.
  EXPECT_EQ(VIMOpenSession(po.c_str(), "STATS", "pa ss", 100, 16, &s), VIMSTS_SUCCESS);
  VIMCloseSession(s);
  VIMTerminate();

  EXPECT_EQ(Tool(root, {"deliver", po, "STATS", "--from", "PO-A", "--subject", "Stats", (root / "QZMSTAT").string()})
                .status,
            0);
  ToolRun list = Tool(root, {"list", po, "STATS"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("Subject: Stats\n"), std::string::npos);
  EXPECT_NE(list.out.find("File: QZMSTAT (34 bytes)"), std::string::npos);

  ToolRun missing = Tool(root, {"deliver", po, "NOBODY", "--from", "X", "--subject", "S"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("postoffice: deliver to NOBODY"), std::string::npos);
  EXPECT_EQ(Tool(root, {"deliver", po, "STATS", "--subject", "S"}).status, 1);  // no --from
  // A directory in place of a file makes the delivery fail.
  EXPECT_EQ(Tool(root, {"deliver", po, "STATS", "--from", "X", "--subject", "S", root.string()}).status, 1);

  EXPECT_EQ(Tool(root, {"deluser", po, "STATS"}).status, 0);
  // Deleting the user also takes the mailbox, although it still holds the message delivered above.
  EXPECT_FALSE(fs::exists(po / "mail/STATS"));
  EXPECT_EQ(Tool(root, {"list", po, "STATS"}).status, 1);
  fs::remove_all(root);
}

}  // namespace
