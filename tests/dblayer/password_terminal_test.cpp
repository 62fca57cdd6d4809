// The terminal password prompt, run in a child whose controlling terminal is a
// pseudo-terminal: what is typed is not echoed, the line is taken as the password, and an
// end of input cancels.
#include <cerrno>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "engine/password.h"
#include "fixture.h"

namespace {

// Reads what the terminal shows until it contains want (or, with an empty want, until the
// child has closed its side); false on time-out.
bool ReadUntil(int master, std::string& shown, const std::string& want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (want.empty() || shown.find(want) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return want.empty();  // EIO: the child's side is closed
    shown.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Waits until the prompt has switched the echo off (it flushes pending input on the way).
bool WaitEchoOff(int master) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (termios tio{}; tcgetattr(master, &tio) == 0 && (tio.c_lflag & ECHO); sched_yield())
    if (std::chrono::steady_clock::now() > deadline) return false;
  return true;
}

class PasswordTerminalTest : public LayerTest {};

TEST_F(PasswordTerminalTest, TypedLineIsNotEchoedAndEndOfInputCancels) {
  struct Case {
    const char* typed;
    int16_t result;
    const char* password;  // what the prompt must have answered
  };
  for (const Case& c : {Case{"secret\n", 0, "SECRET"},
                        Case{"abcdefghijklmnopqrst\n", 0, "ABCDEFGHIJKLMNOP"},
                        Case{"\x04", DB_CANCELLED, nullptr}}) {
    SCOPED_TRACE(c.typed);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    // A machine without pseudo-terminals (no /dev/ptmx, e.g. a bare container) cannot run it.
    if (child < 0 && (errno == ENOENT || errno == ENODEV || errno == ENXIO)) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_GE(child, 0);
    if (child == 0) {
      DbUseTerminalPasswordPrompt();
      uint8_t out[kPasswordSize], want[kPasswordSize] = {};
      const int16_t rc = AskTablePassword("C:\\DATA\\CONN.DBF", out);
      if (c.password) EncodePassword(c.password, want);
      const bool same = c.password ? ComparePasswords(out, want) == 1 : out[0] == 0;
      _exit(rc == c.result && same ? 0 : 1);
    }
    std::string shown;
    EXPECT_TRUE(ReadUntil(master, shown, "Password for C:\\DATA\\CONN.DBF: "));
    EXPECT_TRUE(WaitEchoOff(master));
    const std::string typed = c.typed;
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_TRUE(ReadUntil(master, shown, ""));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (c.password) {
      EXPECT_EQ(shown.find(typed.substr(0, 4)), std::string::npos) << shown;
    }
  }
}

}  // namespace
