// What the targets of the program's own files share: the platform started headless with
// the program's module, a database directory "F:\DB" (drive F: is the scratch
// directory, so that paths inside seeds name it in every run), the status log and the
// parser's warnings swallowed, and a store that runs each parsed record's checks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stats/intake/parser.h"

class CSavedAttachmentList;

namespace fuzz {

// Once per process.
void StartIntake();
// The database directory, emptied; a Linux path.
std::string FreshDatabaseDir();
// Empties the database directory and writes the input as its file name; answers the bytes.
std::string PutDatabaseFile(const char* name, const uint8_t* data, size_t size);
// The file names in the database directory, sorted.
std::vector<std::string> DatabaseFiles();
// TRUE when note (a file of the database directory) is gone and some file there holds
// exactly bytes: a damaged file was set aside whole.
bool SetAside(const std::string& note, const std::string& bytes);
// The same for the intake's notes and queue, which it empties instead of deleting: one that
// is empty or holds only blanks is none, deleted when read, and not set aside.
bool SetAsideUnlessBlank(const std::string& note, const std::string& bytes);

// A statistics store that hands out the items of the record types and, for each record,
// runs Prepare and Validate as the statistics database does before it stores one.
class CheckingStore : public CStatRecordStore {
 public:
  CStatItem* BeginRecord(WORD recordType) override;
  BOOL StoreRecord() override;
  void CloseTables() override {}
  void ClearCurrentRecord() override { m_item.reset(); }
  int stored = 0;

 private:
  std::unique_ptr<CStatItem> m_item;
};

// Runs the queue's entries through the parser until it is empty, one record per step, at
// most steps steps (a queue that outlasts them is a fault: every step moves on).
void DrainQueue(CSavedAttachmentList* list, CStatRecordStore* store, int steps);

}  // namespace fuzz
