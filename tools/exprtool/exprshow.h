// One line for an evaluation result, as exprtool prints it: "number %.17g", "text <the
// text>", "date YYYYMMDD", "time HHMMSSCC", "boolean T|F", or "<type> blank".
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "talwexpr.h"

// The blank test comes before any read of the value, so a blank result shows just its type. Values
// are copied out with memcpy, which works whatever their alignment, and a type outside 0 to 5
// reads "unknown".
inline std::string ExprShowResult(const ExprResult& r) {
  static const char* const kNames[] = {"number", "text", "date", "time", "longtext", "boolean"};
  const std::string type = r.type >= 0 && r.type <= 5 ? kNames[r.type] : "unknown";
  if (r.blank) return type + " blank";
  char buf[400];
  uint32_t word = 0;
  if (r.type == EXPR_DATE || r.type == EXPR_TIME) memcpy(&word, r.value, 4);
  switch (r.type) {
    case EXPR_NUMBER: {
      double d;
      memcpy(&d, r.value, 8);
      snprintf(buf, sizeof buf, "number %.17g", d);
      return buf;
    }
    // The length comes from the result, not from a terminator.
    case EXPR_TEXT: return "text " + std::string(static_cast<const char*>(r.value), r.size);
    case EXPR_DATE: {
      uint16_t y = 0, m = 0, d = 0;
      if (word == kExprInvalidDate || word == 0 || CONVDATE(word, &y, &m, &d) != 0) return "date invalid";
      snprintf(buf, sizeof buf, "date %04u%02u%02u", y, m, d);
      return buf;
    }
    case EXPR_TIME: {
      // A day has 24 * 60 * 60 * 100 = 8640000 hundredths of a second, so 8639999, shown as
      // 23595999, is the last time that passes.
      if (word > 8639999u) return "time invalid";
      uint16_t h, mi, s, c;
      CONVTIME(word, &h, &mi, &s, &c);
      snprintf(buf, sizeof buf, "time %02u%02u%02u%02u", h, mi, s, c);
      return buf;
    }
    case EXPR_BOOLEAN: {
      int16_t b;
      memcpy(&b, r.value, 2);
      return b ? "boolean T" : "boolean F";
    }
    default: return type;
  }
}
