/*
 * Prepares a database directory for the program's code to work on and checks what is left there
 * afterwards. StartIntake has to run first: it maps drive F: to the scratch directory and names
 * F:\DB in the INI file. A target then places its input with PutDatabaseFile and can pass the
 * returned bytes to SetAside, while DrainQueue and CheckingStore take queued attachments through
 * the parser and count the valid records.
 */
#include "intakefuzz.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "harness.h"
#include "win/user_host.h"
#include "monitor/resource.h"
#include "monitor/statuslog.h"
#include "stats/intake/attachment.h"
#include "stats/intake/statattach.h"
#include "stats/items/callitem.h"
#include "stats/items/statitem.h"
#include "win/module.h"
#include "win/profile.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

void DropStatus(int, LPCSTR, UINT) {}
void DropWarning(LPCSTR, BOOL) {}

}  // namespace

void StartIntake() {
  StartHeadless();
  setenv("BRISLE_DRIVE_F", Scratch().c_str(), 1);
  WinSetProgramModule(TalwiewModule());
  FreshDatabaseDir();
  // A bare INI name resolves to the Windows directory, so StartHeadless must already have placed
  // that directory in the scratch directory.
  FUZZ_CHECK(WritePrivateProfileString("Database", "Path", "F:\\DB", "TALWIEW.INI"));
  EnableStatusLogFile(FALSE);
  SetStatusTextHandler(DropStatus);
  SetStatItemLog(DropWarning);
}

std::string FreshDatabaseDir() {
  // Message boxes shown headless are written down; the last input's go, so that an
  // input that frees what it took is seen to (the fuzzer checks for leaks then only).
  WinClearHeadlessLines();
  const std::string dir = ScratchPath("DB");
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

std::string PutDatabaseFile(const char* name, const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteFile(FreshDatabaseDir() + "/" + name, bytes);
  return bytes;
}

std::vector<std::string> DatabaseFiles() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(ScratchPath("DB")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool SetAside(const std::string& note, const std::string& bytes) {
  const std::string db = ScratchPath("DB");
  if (Exists(db + "/" + note)) return false;
  // The note's own name is known to be gone by now, so a match is bound to be under another name.
  for (const std::string& name : DatabaseFiles())
    if (ReadFile(db + "/" + name) == bytes) return true;
  return false;
}

bool SetAsideUnlessBlank(const std::string& note, const std::string& bytes) {
  // npos comes back for no bytes at all as well as for blanks only, so either passes once the note
  // is absent; " x" still needs a full copy.
  if (bytes.find_first_not_of(' ') == std::string::npos) return !Exists(ScratchPath("DB") + "/" + note);
  return SetAside(note, bytes);
}

CStatItem* CheckingStore::BeginRecord(WORD type) {
  // The assignment frees the previous item. The caller only borrows the returned pointer, which
  // lasts until the next BeginRecord or ClearCurrentRecord; it is null for an unknown type.
  m_item = NewStatItem(type);
  if (!m_item) StatItemWarning("Unknown record type while parsing -- record skipped");
  return m_item.get();
}

BOOL CheckingStore::StoreRecord() {
  FUZZ_CHECK(m_item != nullptr);
  m_item->Prepare();
  if (m_item->Validate()) ++stored;
  // A record that Validate refuses is left out of stored, yet the caller still gets TRUE.
  return TRUE;
}

void DrainQueue(CSavedAttachmentList* list, CStatRecordStore* store, int steps) {
  for (int step = 0; list->GetCount() > 0; ++step) {
    // With steps = 3, passes 0, 1 and 2 may run; entries left at step 3 abort. A pass without a
    // current entry uses up a step too.
    FUZZ_CHECK(step < steps);
    if (CFileReadAttachment* entry = list->GetCurrent()) {
      CStatAttachment attachment(entry->GetName(), entry, store);
      attachment.Process();
      BOOL remain = FALSE;
      list->Finish(&remain);
    }
  }
}

}  // namespace fuzz
