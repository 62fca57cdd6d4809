// TALWIEWN.CFG, the notification rules, read through the class library's archive loading
// as at a start. Either the rules are read and must save and read back as many, or the
// file is reported, kept as TALWIEWN.BAD with its bytes, and the default rules are used.
#include "afxcoll.h"
#include "harness.h"
#include "intakefuzz.h"
#include "notify/notifyset.h"

namespace {

// The rules of a fresh set read from the database directory; its count, or -1 when the
// file was damaged.
int LoadCount(CNotifySet* set) {
  set->m_pRules = new CObList(10);
  const uint16_t rc = set->Load();
  return rc == 1 ? static_cast<int>(set->m_pRules->GetCount()) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartIntake();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz::PutDatabaseFile("TALWIEWN.CFG", data, size);
  const std::string db = fuzz::ScratchPath("DB");
  CNotifySet set;
  const int count = LoadCount(&set);
  if (count < 0) {
    FUZZ_CHECK(fuzz::SetAside("TALWIEWN.CFG", bytes) && fuzz::ReadFile(db + "/TALWIEWN.BAD") == bytes);
    FUZZ_CHECK(set.m_pRules->GetCount() == 15);  // the defaults
    set.DeleteAll();
    return 0;
  }
  FUZZ_CHECK(set.Save() == 1);
  CNotifySet again;
  FUZZ_CHECK(LoadCount(&again) == count);
  set.DeleteAll();
  again.DeleteAll();
  return 0;
}
