// The exception of the statistics database: a result code of the database access layer
// with its message.
#pragma once

#include <cstdint>

#include "afx.h"

class DBXException : public CException {
  DECLARE_DYNAMIC(DBXException)
 public:
  explicit DBXException(int16_t code = 0, LPCSTR text = "") : m_code(code), m_text(text) {}
  int16_t m_code;
  CString m_text;  // "(code) " and the text for the code; shown after "Database Error: "
};

// The message of code: "(%d) " with the code, then the text that the code selects.
CString DBXExceptionText(int16_t code);
// Throws the memory exception for -1000, else a DBXException with the code's message.
[[noreturn]] void ThrowDBXException(int16_t code);
// Throws when the layer's result rc is not 0.
inline void ThrowIfDbFailed(int16_t rc) {
  if (rc != 0) ThrowDBXException(rc);
}
