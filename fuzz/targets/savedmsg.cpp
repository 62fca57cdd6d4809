// SAVED.MSG, the queue of saved attachments: read back as at a start, beside three
// numbered files it may name. A queue that is read must save and read back the same; one
// that cannot be read is set aside with its bytes; then the queue is parsed to its end.
#include <memory>

#include "harness.h"
#include "intakefuzz.h"
#include "stats/intake/attachment.h"

namespace {

const char kRecord[] = "Stat: /rcdbeg=52\r\nStat: /local=PO1\r\nStat: /remote=PO2\r\nStat: /rcdend=52\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartIntake();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz::PutDatabaseFile("SAVED.MSG", data, size);
  const std::string db = fuzz::ScratchPath("DB");
  for (const char* name : {"1.ATT", "2.ATT", "3.ATT"}) fuzz::WriteFile(db + "/" + name, std::string(kRecord) + kRecord);
  CSavedAttachmentList list;
  if (!list.Load()) {
    FUZZ_CHECK(fuzz::SetAsideUnlessBlank("SAVED.MSG", bytes));
    return 0;
  }
  FUZZ_CHECK(list.Save());
  CSavedAttachmentList again;
  FUZZ_CHECK(list.GetCount() == 0 ? !fuzz::Exists(db + "/SAVED.MSG") : again.Load());
  FUZZ_CHECK(again.GetCount() == list.GetCount());
  for (size_t i = 0; i < list.GetCount(); ++i) {
    const CFileReadAttachment* a = list.GetAt(i);
    const CFileReadAttachment* b = again.GetAt(i);
    FUZZ_CHECK(a->m_name == b->m_name && a->m_path == b->m_path && a->m_position == b->m_position &&
               a->m_done == b->m_done);
  }
  fuzz::CheckingStore store;
  fuzz::DrainQueue(&list, &store, static_cast<int>(list.GetCount()) * 8 + 16);
  FUZZ_CHECK(!fuzz::Exists(db + "/SAVED.MSG"));
  return 0;
}
