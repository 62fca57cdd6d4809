// The rule set held by the application, and its file TALWIEWN.CFG in the database
// directory (the record layout is described in notifyset.cpp).
#pragma once

#include <cstdint>

#include "afxwin.h"
#include "notify/rules.h"

class CNotifySet : public CObject {
 public:
  CNotifySet() = default;
  ~CNotifySet() override = default;

  CObList* m_pRules = nullptr;  // the rules (CNotifyObject), created by the owner; owned

  // Reads the rules from TALWIEWN.CFG into the list. A missing or unopenable file gives
  // the default rules silently (1). A damaged file is reported, kept aside as
  // TALWIEWN.BAD and replaced in memory by the default rules (0).
  // REQUIRES: m_pRules exists and is empty.
  virtual uint16_t Load();
  // Writes the whole list to TALWIEWN.CFG, replacing the old file only once the new one
  // is complete on disk: 1 done; 0 reported, the old file untouched.
  virtual uint16_t Save();
  // Appends the fifteen default rules (all but rule 6): 1.
  uint16_t CreateDefaults();
  // Deletes all rules and the list.
  virtual void DeleteAll();
  // Puts rule (owned from now on) at the end of the list, deleting the first rule of
  // exactly its class.
  void ReplaceRule(CNotifyObject* rule);
  // The threshold of the first late-statistics rule (rule 5), *enabled from its flag; 0
  // and FALSE without one.
  virtual uint16_t GetStatusLateRule(BOOL* enabled);

 private:
  // Moves a damaged rule file out of the way; FALSE when it is still there.
  BOOL KeepDamagedFileAside();
  BOOL m_bDamagedFile = FALSE;  // a damaged file is still in place and must not be overwritten
};
