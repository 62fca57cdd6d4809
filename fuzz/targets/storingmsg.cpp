// STORING.MSG, the note of the record being stored: read as at a start. A note that is
// read must write and read back the same; one that cannot be read is set aside with its
// bytes.
#include <cstring>

#include "harness.h"
#include "intakefuzz.h"
#include "stats/intake/storenote.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartIntake();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz::PutDatabaseFile("STORING.MSG", data, size);
  CStoreNote note;
  if (ReadStoreNote(&note) != 1) {
    FUZZ_CHECK(fuzz::SetAsideUnlessBlank("STORING.MSG", bytes));
    return 0;
  }
  {
    CStoreNoteFile file;
    file.Write(note);
  }
  CStoreNote again;
  FUZZ_CHECK(ReadStoreNote(&again) == 1);
  const CStoreMark& a = note.mark;
  const CStoreMark& b = again.mark;
  FUZZ_CHECK(note.path == again.path && note.start == again.start && note.end == again.end);
  FUZZ_CHECK(a.kind == b.kind && a.lastRecord == b.lastRecord && a.mergeRecord == b.mergeRecord &&
             a.mergeCount == b.mergeCount && a.kyvSent == b.kyvSent && a.kyvApplied == b.kyvApplied &&
             a.kyvErrors == b.kyvErrors);
  return 0;
}
