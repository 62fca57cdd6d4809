// The meanings of the layer's result codes.
#include "dblayer.h"

// Maps a result code to a fixed English text through one switch, without touching any state. Each
// answer is a string literal, so it stays valid for the whole run and must be neither freed nor
// changed. Several codes can share a text, so a caller that has to tell causes apart must test the
// code and not the wording.
const char* DbResultText(int16_t code) {
  // Two names with the same value would not compile as separate cases, so a new code needs a value
  // of its own.
  switch (code) {
    case DB_OK: return "success";
    // Three outcomes share this code, and the text cannot say which one occurred.
    case DB_END: return "end of table, no further record, or not found";
    case DB_SHARING: return "sharing conflict: a region lock was not granted in time";
    // DbLayerInit also returns this code when the program directory cannot be found or entered.
    case DB_DOS: return "a file could not be read, written, renamed or entered";
    case DB_READONLY: return "the table, its index or its memo file is read-only";
    case DB_RENAME: return "renaming a file failed";
    case DB_RESTRUCT_FIELD: return "restructure: a field reference beyond the field list";
    case DB_RESTRUCT_NAME: return "restructure: the new files could not be given the old name";
    case DB_NO_FIELD: return "no field to work on";
    case DB_HEADER_FLAG: return "the table header carries a flag that is not supported";
    case DB_SEQ_MISSING: return "sequence missing";
    case DB_SEQ_IN_USE: return "sequence in use";
    case DB_DELETE_FILE: return "deleting a table file failed";
    // The limit is spelled out in the text, so it must be changed together with the check that
    // enforces it.
    case DB_TOO_MANY_FIELDS: return "more than 255 fields";
    case DB_KEY_TOO_LONG: return "index build: key too long for the page size";
    case DB_NO_INDEX_FILE: return "the table has no companion index file";
    // Three codes fall through to one text; only the number tells them apart.
    case DB_INDEX_FILE_29:
    case DB_INDEX_FILE_30:
    case DB_INDEX_FILE_36: return "companion index file error";
    case DB_UNSERVED_TYPES: return "the table holds fields of types that are not served";
    case DB_CANCELLED: return "cancelled";
    case DB_NO_MEMORY: return "not enough memory";
    case DB_NOT_FOUND: return "file or path not found";
    case DB_BAD_HEADER: return "the table header is damaged";
    case DB_TOO_BIG: return "too many fields or record too long";
    case DB_CLOSE: return "closing a file failed";
    case DB_READ: return "reading records from the table file failed";
    case DB_SEEK: return "seek failed";
    case DB_WRITE: return "write failed";
    case DB_APPEND_COUNT: return "append: the number of the new record cannot be had";
    case DB_APPEND_WRITE: return "append: writing the new record failed";
    case DB_CREATE: return "creating a file failed";
    case DB_MEMO_EXISTS: return "the memo file exists already";
    case DB_NO_CURRENT: return "no current table";
    case DB_RECNO: return "record number out of range or record deleted";
    case DB_INDEX_PAGE: return "reading or writing an index page failed";
    case DB_NO_WORK_FILE: return "no free work file";
    case DB_NO_TAG: return "no such index tag";
    case DB_KEY_LIST: return "key list entry too large";
    case DB_POSITION_LOST: return "index position lost, or no field in the table header";
    case DB_FIELD_NO: return "field number out of range";
    case DB_MEMO_READ: return "reading the memo file failed";
    case DB_MEMO_WRITE: return "writing the memo file failed";
    case DB_NO_MEMO: return "no memo file";
    case DB_BAD_TYPE: return "bad field type or key type";
    // QuoteFieldName returns this code for badly quoted names and for names that do not fit once
    // quoted, so those failures show this general text.
    case DB_BAD_ARG: return "bad argument or unsupported type";
    // LoadTypeDriver gives this code for a type index beyond the registry too, so the type itself
    // may not exist.
    case DB_NO_ENTRY: return "the table type has no implementation of this operation";
    case DB_DRIVER_UNUSABLE: return "the driver library of the table type cannot be used";
    case DB_DRIVER_ASK: return "the driver asks for a local copy";
    case DB_FOREIGN_READ: return "read error";
    case DB_FOREIGN_WRITE: return "write error";
    case DB_IN_USE: return "the file is in use by someone else";
    case DB_RESTRUCT_IN_USE: return "restructure: the table is in use";
    case DB_NO_FILE_SLOT: return "no free slot in the open-file table";
    case DB_SHEET_LAYOUT: return "spreadsheet file layout not recognised";
    case DB_OLD_INDEX: return "converting an old index file failed";
    case DB_OPEN: return "opening a file failed";
    case DB_INDEX_NEWER: return "the companion index file was written by a newer version";
    case DB_NAME_EMPTY: return "bad field name: empty";
    case DB_NAME_LONG: return "bad field name: longer than 32 characters";
    case DB_NAME_QUOTES: return "bad field name: unbalanced quotes";
    case DB_TOO_MANY_OPEN: return "too many open files";
    // A code without a case ends here, so the result is never null and can be printed directly.
    default: return "unknown result code";
  }
}
