// Statistics attachments: the bytes of a QZMSTAT item queued as a numbered file and
// parsed record by record, as the processing cycle does, every record checked by its
// item. Parsing must end, and the file must go (deleted, or kept as a .BAD file).
#include <memory>

#include "harness.h"
#include "intakefuzz.h"
#include "stats/intake/attachment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartIntake();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string db = fuzz::FreshDatabaseDir();
  fuzz::WriteFile(db + "/1.ATT", data, size);
  CSavedAttachmentList list;
  list.Append(std::make_unique<CFileReadAttachment>("QZMSTAT", "F:\\DB\\1.ATT", &list));
  FUZZ_CHECK(list.Save());
  fuzz::CheckingStore store;
  // A record takes at least a record-begin line; a step that moves on by nothing is a loop.
  fuzz::DrainQueue(&list, &store, static_cast<int>(size / 8) + 4);
  FUZZ_CHECK(!fuzz::Exists(db + "/SAVED.MSG") && !fuzz::Exists(db + "/1.ATT"));
  return 0;
}
