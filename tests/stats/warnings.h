// Collects the warning lines the items write, for the tests.
#pragma once

#include <string>
#include <vector>

#include "stats/items/statitem.h"

inline std::vector<std::string>& Warnings() {
  static std::vector<std::string> lines;
  return lines;
}

inline void CollectWarning(LPCSTR text, BOOL emphasis) {
  Warnings().push_back(std::string(emphasis ? "!" : "") + text);
}

// Starts collecting: every warning must arrive emphasised, so it is recorded with a "!".
inline void CollectWarnings() {
  Warnings().clear();
  SetStatItemLog(CollectWarning);
}
