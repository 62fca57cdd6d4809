// postoffice: the administration of a post office from the command line.
//
//   postoffice create DIR
//   postoffice adduser DIR NAME      the password is read without echo from the terminal,
//                                    or as the first line of standard input otherwise
//   postoffice deluser DIR NAME
//   postoffice deliver DIR USER --from X --subject S [--text T] FILE...
//   postoffice list DIR USER
//
// Exit status 0 on success; otherwise a message on standard error and 1.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vim/postoffice.h"
#include "vim/vim.h"

namespace {

// Returns 1 so that a caller can print the usage and leave with the failing status in one
// statement.
int Usage() {
  fprintf(stderr,
          "usage: postoffice create DIR\n"
          "       postoffice adduser DIR NAME\n"
          "       postoffice deluser DIR NAME\n"
          "       postoffice deliver DIR USER --from X --subject S [--text T] FILE...\n"
          "       postoffice list DIR USER\n");
  return 1;
}

int Failed(const std::string& what, VIMSTATUS status) {
  char text[256], extended[256];
  VIMStatusText(0, status, sizeof text, text, sizeof extended, extended);
  fprintf(stderr, "postoffice: %s: %s%s%s\n", what.c_str(), text, *extended ? ": " : "", extended);
  return 1;
}

// One line of standard input, without echo when it is a terminal.
bool ReadLine(const char* prompt, std::string* line) {
  // Prompt, echo and the restoring of the terminal all hang on this one answer, so piped input is
  // read without touching any terminal setting.
  bool tty = isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also throws away input typed before the prompt, so it does not end up in the
    // password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  bool ok = bool(std::getline(std::cin, *line));
  // The settings go back even when the read failed. The newline makes up for the Enter that was
  // not echoed.
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    fprintf(stderr, "\n");
  }
  // A line from a CRLF file keeps its carriage return after getline, and it would become part of
  // the password.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  // An empty line counts as read; end of input before any character gives false.
  return ok || !line->empty();
}

int AddUser(const std::string& dir, const std::string& name) {
  if (!PostOfficeValidUserName(name)) return Failed("adduser " + name, VIMSTS_BAD_NAME);
  std::string password, again;
  if (!ReadLine("Password: ", &password)) {
    fprintf(stderr, "postoffice: adduser %s: no password given\n", name.c_str());
    return 1;
  }
  // Only a terminal is asked twice, since the typing was not visible; piped input supplies a
  // single line.
  if (isatty(STDIN_FILENO)) {
    if (!ReadLine("Password again: ", &again) || again != password) {
      fprintf(stderr, "postoffice: adduser %s: the passwords differ\n", name.c_str());
      return 1;
    }
  }
  VIMSTATUS st = PostOfficeAddUser(dir, name, password);
  std::fill(password.begin(), password.end(), '\0');
  std::fill(again.begin(), again.end(), '\0');
  return st ? Failed("adduser " + name, st) : 0;
}

// Takes options and files in any order, and the last value of a repeated option counts. All files
// are read into memory before the post office is called, so one unreadable file means that nothing
// is delivered.
int Deliver(const std::string& dir, const std::string& user, int argc, char** argv) {
  std::string from, subject, text;
  bool haveFrom = false, haveSubject = false;
  std::vector<PostOfficeFile> files;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--from" || a == "--subject" || a == "--text") && i + 1 < argc) {
      (a == "--from" ? from : a == "--subject" ? subject : text) = argv[++i];
      // A flag and not a test for empty text, so an empty sender given on purpose is accepted as
      // present.
      if (a == "--from") haveFrom = true;
      if (a == "--subject") haveSubject = true;
      continue;
    }
    // Catches unknown options and also a known one that stands last without its value.
    if (a.rfind("--", 0) == 0) return Usage();
    std::error_code ec;
    // Cleared so that the message below can tell a failed call, which sets errno, from a
    // directory, where it stays 0.
    errno = 0;
    std::ifstream in;
    if (std::filesystem::is_regular_file(a, ec)) in.open(a, std::ios::binary);
    if (!in.is_open()) {
      fprintf(stderr, "postoffice: deliver: cannot read %s: %s\n", a.c_str(),
              errno ? strerror(errno) : "not a regular file");
      return 1;
    }
    std::ostringstream data;
    data << in.rdbuf();
    // Just the last path component goes with the message: /tmp/a.txt is sent as a.txt.
    size_t slash = a.find_last_of('/');
    files.push_back({slash == std::string::npos ? a : a.substr(slash + 1), data.str()});
  }
  if (!haveFrom || !haveSubject) return Usage();
  VIMSTATUS st = PostOfficeDeliver(dir, user, from, subject, text, files);
  return st ? Failed("deliver to " + user, st) : 0;
}

int List(const std::string& dir, const std::string& user) {
  std::vector<PostOfficeMessageInfo> messages;
  if (VIMSTATUS st = PostOfficeList(dir, user, &messages)) return Failed("list " + user, st);
  int n = 0;
  for (const PostOfficeMessageInfo& m : messages) {
    printf("%d. %s\n   From: %s\n   To: %s\n   Date: %s\n   Subject: %s\n", ++n, m.fileName.c_str(),
           m.from.c_str(), m.to.c_str(), m.date.c_str(), m.subject.c_str());
    for (const PostOfficeFile& f : m.files) printf("   File: %s (%zu bytes)\n", f.name.c_str(), f.data.size());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1], dir = argv[2];
  if (command == "create" && argc == 3) {
    VIMSTATUS st = PostOfficeCreate(dir);
    return st ? Failed("create " + dir, st) : 0;
  }
  if (command == "adduser" && argc == 4) return AddUser(dir, argv[3]);
  if (command == "deluser" && argc == 4) {
    VIMSTATUS st = PostOfficeDeleteUser(dir, argv[3]);
    return st ? Failed(std::string("deluser ") + argv[3], st) : 0;
  }
  // The options start at argv[4]; Deliver itself reports a missing --from or --subject.
  if (command == "deliver" && argc >= 4) return Deliver(dir, argv[3], argc - 4, argv + 4);
  if (command == "list" && argc == 4) return List(dir, argv[3]);
  return Usage();
}
