// Fields and helpers for the compiler and evaluator tests: a small table of fields that
// the resolver knows and the fetch callback serves.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "exprhost.h"
#include "exprshow.h"

struct TestField {
  const char* name;
  int16_t type;
  int16_t size;      // a text's counts its nul
  bool blank;
  double number;     // number
  uint32_t word;     // date or time
  const char* text;  // text
  bool exact;        // compares with exact case
};

// The fields: reference = (index + 1) << 16, so the high word is a field number.
inline std::vector<TestField>& Fields() {
  // A field's place in this table is its number, so a test that adds one appends it and takes it
  // off again; inserting in the middle would renumber the fields behind it.
  static std::vector<TestField> fields = {
      {"a", EXPR_NUMBER, 8, false, 2, 0, nullptr, false},
      {"b", EXPR_NUMBER, 8, false, 3, 0, nullptr, false},
      {"c", EXPR_NUMBER, 8, false, 4, 0, nullptr, false},
      {"x", EXPR_NUMBER, 8, false, 10, 0, nullptr, false},
      {"n0", EXPR_NUMBER, 8, true, 0, 0, nullptr, false},
      {"d", EXPR_DATE, 4, false, 0, 726943, nullptr, false},
      {"d2", EXPR_DATE, 4, false, 0, 726913, nullptr, false},
      {"d0", EXPR_DATE, 4, true, 0, 0, nullptr, false},
      {"tmax", EXPR_TIME, 4, false, 0, 8639999, nullptr, false},
      {"t1", EXPR_TIME, 4, false, 0, 1, nullptr, false},
      {"t2", EXPR_TIME, 4, false, 0, 2, nullptr, false},
      {"name", EXPR_TEXT, 21, false, 0, 0, "Smith", false},
      {"cs", EXPR_TEXT, 11, false, 0, 0, "abc", true},
      {"s0", EXPR_TEXT, 11, true, 0, 0, "", false},
      {"blanks", EXPR_TEXT, 11, false, 0, 0, "   ", false},
      {"bt", EXPR_BOOLEAN, 2, false, 1, 0, nullptr, false},
      {"b0", EXPR_BOOLEAN, 2, true, 0, 0, nullptr, false},
      {"and", EXPR_NUMBER, 8, false, 5, 0, nullptr, false},
      {"not", EXPR_NUMBER, 8, false, 7, 0, nullptr, false},
      {"\"net amount\"", EXPR_NUMBER, 8, false, 1, 0, nullptr, false},
      {"pic", 6, 10, false, 0, 0, nullptr, false},
      {"memo", EXPR_LONGTEXT, 10, false, 0, 0, "long text", false},
      {"lent", EXPR_TEXT, 5, false, 0, 0, "a lent text longer than its field", false},
  };
  return fields;
}

// The qualifier of the latest TestResolve call, with a null one kept as the empty text.
inline std::string g_lastQualifier;

// Looks the name up by exact spelling, case and quotes included, so "net amount" is found only
// with its double quotes. The first match wins; an unknown name returns 1 and leaves the outputs
// alone.
inline int16_t TestResolve(const char* qualifier, const char* name, uint32_t* ref, int16_t* type,
                           int16_t* size, int16_t* caseFlag, ExprContext) {
  g_lastQualifier = qualifier ? qualifier : "";
  auto& f = Fields();
  for (size_t i = 0; i < f.size(); ++i) {
    if (strcmp(f[i].name, name) == 0) {
      *ref = static_cast<uint32_t>(i + 1) << 16;
      *type = f[i].type;
      *size = f[i].size;
      *caseFlag = f[i].exact ? 1 : 0;
      return 0;
    }
  }
  return 1;
}

inline int16_t TestFetch(uint32_t ref, void* dest, int16_t* blank, ExprContext) {
  auto& f = Fields();
  const size_t i = (ref >> 16) - 1;
  if (i >= f.size()) return 1;
  const TestField& t = f[i];
  *blank = t.blank ? 1 : 0;
  switch (t.type) {
    case EXPR_NUMBER: memcpy(dest, &t.number, 8); break;
    case EXPR_DATE:
    case EXPR_TIME: memcpy(dest, &t.word, 4); break;
    case EXPR_BOOLEAN: {
      int16_t v = static_cast<int16_t>(t.number);
      memcpy(dest, &v, 2);
      break;
    }
    case EXPR_TEXT: {
      char** entry = static_cast<char**>(dest);
      // A text can be delivered in two ways: lent swaps the caller's pointer for its own, so its
      // length may exceed the field's size of 5, while the others are copied into the caller's
      // buffer.
      if (strcmp(t.name, "lent") == 0) {
        *entry = const_cast<char*>(t.text);  // the host's own text
      } else {
        // Writes exactly size bytes, filling up with nuls: "Smith" takes 5 of 21. A text in the
        // table must stay shorter than its size to keep its nul.
        strncpy(*entry, t.text, t.size);
      }
      break;
    }
    case EXPR_LONGTEXT: {
      auto* lt = static_cast<ExprLongText*>(dest);
      // Pointer and length are handed over without a copy, so the text has to outlive the
      // evaluation; the table's literals do.
      lt->text = t.text;
      lt->length = static_cast<uint32_t>(strlen(t.text));
      break;
    }
    default: return 1;
  }
  return 0;
}

struct Compiled {
  int16_t rc = 0;
  std::vector<uint8_t> code;
  uint16_t parsed = 0;
  uint16_t summary = 0;
};

// length goes in as the buffer size and comes back as the code's length, to which the buffer is
// cut on success. A capacity of 0 still allocates one byte, so that the parser gets a real
// address.
inline Compiled Compile(const char* text, bool allowSummary = false, uint16_t capacity = 2048) {
  Compiled c;
  c.code.assign(capacity ? capacity : 1, 0xEE);
  uint16_t length = capacity;
  c.rc = EXPRPARSE(text, &length, c.code.data(), TestResolve, allowSummary ? &c.summary : nullptr,
                   &c.parsed, 0);
  if (c.rc == 0) c.code.resize(length);
  return c;
}

// A result as the expression tool prints it.
inline std::string Show(const ExprResult& r) { return ExprShowResult(r); }

// A failure to compile and one to evaluate both come back as "error" with the code, so test tables
// compare one string.
inline std::string Evaluate(const char* text) {
  Compiled c = Compile(text);
  if (c.rc != 0) return "error " + std::to_string(c.rc);
  ExprResult r;
  int16_t rc = EXPREVAL(c.code.data(), &r, TestFetch, nullptr, 0);
  if (rc != 0) return "error " + std::to_string(rc);
  return Show(r);
}
