// The world of the intake tests: a Windows directory with TALWIEW.INI, a database
// directory, a post office with the statistics mailbox, no display, the virtual clock,
// and every status and parser line collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../monitor/testenv.h"
#include "afxwin.h"
#include "stats/statsvc.h"
#include "vim/postoffice.h"

class IntakeTest : public MonitorTest {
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
  static bool Exists(const std::string& path);
  // The names in the database directory, sorted.
  std::vector<std::string> DatabaseFiles() const;
  // Delivers one message with files into the statistics mailbox.
  void Deliver(const std::vector<PostOfficeFile>& files, const std::string& subject = "stats");

  std::string m_root;  // everything lives under here: the Windows directory
  std::string m_db;    // the database directory
  std::string m_po;    // the post office
  static constexpr const char* kUser = "STATS";
  static constexpr const char* kPassword = "s3cret";
};

// n records of type 52 (local office, remotes R0, R1, ...) as the lines of a statistics
// attachment.
std::string StatRecords(const std::string& office, int n);

// The login dialog of the tests: answers with the credentials queued in Credentials()
// (each used once), Cancel when none is left.
struct LoginAnswer {
  std::string user, password, path;
};
std::vector<LoginAnswer>& Credentials();
int LoginDialogCalls();
BOOL TestLoginDialog(class CVIMSession* session);

// The statistics database of the tests: hands out items, writes down what was stored as
// "type:local " and what else the cycle asked for.
class FakeDatabase : public CIntakeDatabase {
 public:
  FakeDatabase();
  ~FakeDatabase() override;
  CStatItem* BeginRecord(WORD type) override;
  BOOL StoreRecord() override;
  void CloseTables() override { calls += "close "; }
  void ClearCurrentRecord() override;
  BOOL EnsureOpen(BOOL) override { return usable; }
  BOOL IsOpen() const override { return open; }
  BOOL Connect(LPCSTR) override { return TRUE; }
  int Check() override { return tables; }
  BOOL Open(WORD mode, BOOL create) override;
  void SetFailed() override { usable = FALSE; calls += "failed "; }
  void Commit() override { ++commits; }
  WORD DeleteOldRecords(int64_t cutoff, WORD kind) override;
  void ResetKYVErrorCounts() override { calls += "reset "; }
  void CheckLateObjects(WORD) override { calls += "late "; }

  std::string stored;  // "52:PO1 51:PO1 "
  std::string calls;   // "open 1 create ", "delete 1 ", ...
  BOOL usable = TRUE, open = FALSE;
  int tables = 0;       // what Check answers
  int commits = 0;
  WORD failDeletion = 0;  // a deletion of this kind throws once

 private:
  WORD m_type = 0;
  std::unique_ptr<CStatItem> m_item;
};
