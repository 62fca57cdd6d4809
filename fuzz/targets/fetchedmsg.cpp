// FETCHED.MSG, the note of a message between being queued and leaving the mailbox: read
// as at a start. A note that is read must write and read back the same; one that cannot
// be read is set aside with its bytes.
#include "harness.h"
#include "intakefuzz.h"
#include "stats/intake/fetchmark.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartIntake();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz::PutDatabaseFile("FETCHED.MSG", data, size);
  CFetchMark mark;
  if (ReadFetchMark(&mark) != 1) {
    FUZZ_CHECK(fuzz::SetAsideUnlessBlank("FETCHED.MSG", bytes));
    return 0;
  }
  WriteFetchMark(mark);
  CFetchMark again;
  FUZZ_CHECK(ReadFetchMark(&again) == 1);
  FUZZ_CHECK(again.queued == mark.queued && again.items.size() == mark.items.size());
  for (size_t i = 0; i < mark.items.size(); ++i) {
    const CFetchedItem& a = mark.items[i];
    const CFetchedItem& b = again.items[i];
    FUZZ_CHECK(a.name == b.name && a.size == b.size && a.digest == b.digest && a.path == b.path);
  }
  return 0;
}
