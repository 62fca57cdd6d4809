// Switches appending to STATUS.LOG for as long as it lives and puts the previous state
// back on every path out, exceptions included, so that a failure while loading or
// creating the tables never leaves the log file switched off for the rest of the run.
#pragma once

#include "monitor/statuslog.h"

class StatusLogFileScope {
 public:
  explicit StatusLogFileScope(BOOL on) : m_previous(IsStatusLogFileEnabled()) { EnableStatusLogFile(on); }
  ~StatusLogFileScope() { EnableStatusLogFile(m_previous); }
  StatusLogFileScope(const StatusLogFileScope&) = delete;
  StatusLogFileScope& operator=(const StatusLogFileScope&) = delete;

 private:
  BOOL m_previous;
};
