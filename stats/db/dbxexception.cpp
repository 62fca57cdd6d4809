/*
 * Turns a result code of the database layer into a message for the user and raises it as an
 * exception, with the number in front of the text.
 */
#include "stats/db/dbxexception.h"

#include <cstdio>

#include "dblayer.h"

CString DBXExceptionText(int16_t code) {
  const char* text;
  switch (code) {
    case DB_TOO_MANY_OPEN:
    case DB_NO_FILE_SLOT: text = "Too many files open. Close some files and try again."; break;
    case DB_APPEND_WRITE:
      text = "Error adding record to the database. Your computer may be out of disk space.";
      break;
    case DB_IN_USE: text = "Cannot modify the database because someone is using it."; break;
    case DB_BAD_HEADER:
      text = "Couldn't open the database because it  is damaged. See the help system for instructions on how "
             "to recover.";
      break;
    case DB_READONLY: text = "The database has been set to read-only.\n"; break;
    case DB_CANCELLED: text = "Internal error. Installing SHARE.EXE in your AUTOEXEC.BAT may solve this problem."; break;
    // Codes without a text of their own still differ in the message, because the prefix shows the
    // number.
    default: text = "Internal error."; break;
  }
  char head[64];
  std::snprintf(head, sizeof head, "(%d) ", code);
  CString message = head;
  message += text;
  return message;
}

void ThrowDBXException(int16_t code) {
  // Running out of memory leaves as the framework's memory exception, so a handler for
  // DBXException alone does not receive it.
  if (code == DB_NO_MEMORY) AfxThrowMemoryException();
  throw DBXException(code, DBXExceptionText(code));
}
