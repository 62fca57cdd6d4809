// Runs file work in a child process that the file layer's crash hook ends at a chosen
// file change, for tests that check what a killed process leaves behind.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "dblayer.h"
#include "dos/dos.h"

struct CrashOutcome {
  int status = -1;       // the child's exit status (kDosCrashExit when ended by the hook)
  int acks = 0;          // steps the child acknowledged before it ended
  uint32_t changes = 0;  // file changes the work made (when the child finished)
};

// Forks a child that opens the built-in table at path, runs before (may be empty) on it,
// arms the crash hook at change crashAt (0: only counts the changes), runs work, which
// calls ack() after each step that succeeded, and closes the table.
inline CrashOutcome RunCrashChild(const std::string& path, uint32_t crashAt,
                                  const std::function<void(TableHandle*)>& before,
                                  const std::function<void(TableHandle*, const std::function<void()>&)>& work) {
  CrashOutcome outcome;
  int fds[2];
  if (pipe(fds) != 0) return outcome;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    TableHandle* h = nullptr;
    OpenTableInfo info{};
    if (DbOpenTable(1, 0, path.c_str(), &h, &info) != 0) _exit(3);
    if (before) before(h);
    Int21ArmCrash(crashAt == 0 ? 0xFFFFFFFFu : crashAt);
    work(h, [&] {
      if (write(fds[1], "a", 1) != 1) _exit(4);
    });
    DbCloseTable(h);
    const uint32_t counted = Int21ChangesCounted();
    Int21ArmCrash(0);
    char tail[5] = {'E'};
    std::memcpy(tail + 1, &counted, 4);
    if (write(fds[1], tail, sizeof tail) != sizeof tail) _exit(4);
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[64];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return outcome;
  outcome.status = WEXITSTATUS(status);
  if (outcome.status == 0 && got.size() >= 5 && got[got.size() - 5] == 'E') {
    std::memcpy(&outcome.changes, got.data() + got.size() - 4, 4);
    got.resize(got.size() - 5);
  }
  outcome.acks = static_cast<int>(got.size());
  return outcome;
}
