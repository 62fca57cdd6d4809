// The world of the intake tests: a Windows directory with TALWIEW.INI, a database
// directory, a post office with the statistics mailbox, no display, the virtual clock,
// and every status and parser line collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afxwin.h"
#include "vim/postoffice.h"

class IntakeTest : public ::testing::Test {
 public:
  // Every status line and parser warning since SetUp; emphasised ones start with "!".
  static std::vector<std::string>& Lines();

 protected:
  void SetUp() override;
  void TearDown() override;

  // How many collected lines contain text.
  int Logged(const std::string& text) const;
  // The lines written for message boxes (headless).
  std::vector<std::string> Boxes() const;
  // [DataCollection] CachePassword of the application's settings.
  void SetCachePassword(bool on);
  // Writes a file (a Linux path).
  static void WriteFile(const std::string& path, const std::string& bytes);
  static std::string ReadFile(const std::string& path);
  static bool Exists(const std::string& path);
  // The names in the database directory, sorted.
  std::vector<std::string> DatabaseFiles() const;
  // Delivers one message with files into the statistics mailbox.
  void Deliver(const std::vector<PostOfficeFile>& files, const std::string& subject = "stats");

  std::string m_root;  // everything lives under here
  std::string m_db;    // the database directory
  std::string m_po;    // the post office
  static constexpr const char* kUser = "STATS";
  static constexpr const char* kPassword = "s3cret";
};

// The login dialog of the tests: answers with the credentials queued in Credentials()
// (each used once), Cancel when none is left.
struct LoginAnswer {
  std::string user, password, path;
};
std::vector<LoginAnswer>& Credentials();
int LoginDialogCalls();
BOOL TestLoginDialog(class CVIMSession* session);
