// Selects of the SQL driver: the one statement, its columns as the layer's fields, and
// the rows in the layer's value records.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "odbc.h"
#include "sqltext.h"
#include "win/text.h"

namespace odbc {

namespace {

constexpr uint16_t kTextMax = 255;  // wider or unsized texts become memo fields

// Every select that OpenSelect has handed out and CloseSelect has not yet taken back. ReadRow,
// ReadMemo and CloseSelect look the caller's pointer up here before they follow it, so a closed or
// foreign pointer gives DB_BAD_ARG.
std::set<Select*> g_selects;

// Bytes of a field's value in a value record (the flag byte not counted).
uint16_t StorageSize(const FieldDesc& f) {
  // These sizes must match what GetColumn copies for each type, since OpenSelect lays out the
  // record from them. A text needs one byte more than its width for the closing zero.
  switch (f.type) {
    case DB_FT_NUMBER: return 8;
    case DB_FT_TEXT: return static_cast<uint16_t>(f.width + 1);
    case DB_FT_LOGICAL: return 2;
    default: return 4;  // date, time, memo and picture
  }
}

// A size of 0 means unknown, so it becomes a memo like any size above the limit: 255 gives a text
// field, 256 and 0 give memos.
void TextOrMemo(uint64_t size, FieldDesc* f) {
  if (size >= 1 && size <= kTextMax) {
    f->type = DB_FT_TEXT;
    f->width = static_cast<uint16_t>(size);
  } else {
    f->type = DB_FT_MEMO;
    f->width = 10;
  }
}

// The field of a column: its type, width and decimals as the layer describes them.
void DescribeField(const odbcapi::Column& c, FieldDesc* f) {
  using odbcapi::Kind;
  f->decimals = 0;
  switch (c.kind) {
    case Kind::kText: TextOrMemo(c.size, f); break;
    case Kind::kLongText: TextOrMemo(0, f); break;
    case Kind::kDecimal: {
      const int scale = std::clamp(c.digits, 0, 15);
      f->type = DB_FT_NUMBER;
      // The width counts the digits before the decimal point: size 10 with 2 decimals gives width
      // 8. A column of 5 digits, all of them decimals, would give 0 and is raised to 1.
      f->width = static_cast<uint16_t>(std::clamp(static_cast<int>(c.size) - scale, 1, 19));
      f->decimals = static_cast<int16_t>(scale);
      break;
    }
    case Kind::kInteger:
      f->type = DB_FT_NUMBER;
      f->width = static_cast<uint16_t>(c.size >= 1 && c.size <= 19 ? c.size : 19);
      break;
    case Kind::kFloat:
      f->type = DB_FT_NUMBER;
      f->width = 20;
      // Outside the 0 to 15 that a decimal column can get, so a float stays distinct from a number
      // with a fixed scale.
      f->decimals = -1;
      break;
    case Kind::kBit: f->type = DB_FT_LOGICAL; f->width = 1; break;
    case Kind::kDate: f->type = DB_FT_DATE; f->width = 8; break;
    case Kind::kTime: f->type = DB_FT_TIME; f->width = 8; break;
    case Kind::kBinary: f->type = DB_FT_PICTURE; f->width = 10; break;
    // Time stamps, intervals, identifiers and whatever else: their text.
    case Kind::kOther: TextOrMemo(c.size, f); break;
  }
}

// The day number of a date (day 1 = 1 January of the year 1), 0 when it is no date.
uint32_t DayNumber(int year, unsigned month, unsigned day) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 0 is free to mean "no date" because the first valid day is number 1.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
  const int y = year - 1;
  // Days of the completed years, with their leap days. For 1 March 2000, y is 1999: 729635 + 499 -
  // 19 + 4 = 730119; January and the leap February add 60 and the day 1, giving 730180.
  uint32_t n = static_cast<uint32_t>(y * 365 + y / 4 - y / 100 + y / 400);
  for (unsigned m = 1; m < month; ++m) n += kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return n + day;
}

// "HH:MM[:SS[.fraction]]" as hundredths of a second since midnight; false otherwise.
bool ParseTime(const std::string& text, uint32_t* out) {
  unsigned h = 0, m = 0, s = 0;
  int used = 0;
  // %n stores how many characters were read but is not counted in the result, so 2 means that both
  // hour and minute were found.
  if (std::sscanf(text.c_str(), "%u:%u%n", &h, &m, &used) < 2) return false;
  const char* p = text.c_str() + used;
  if (*p == ':') {
    int more = 0;
    if (std::sscanf(p, ":%u%n", &s, &more) < 1) return false;
    p += more;
  }
  unsigned hundredths = 0;
  if (*p == '.' || *p == ',') {
    ++p;
    // Runs twice even when digits are lacking, so ".5" gives 50 and ".129" is cut to 12.
    // "12:30:15.5" thus becomes 4501550.
    for (int digit = 0; digit < 2; ++digit) {
      hundredths *= 10;
      if (*p >= '0' && *p <= '9') hundredths += static_cast<unsigned>(*p++ - '0');
    }
  }
  if (h > 23 || m > 59 || s > 59) return false;
  *out = ((h * 60 + m) * 60 + s) * 100 + hundredths;
  return true;
}

// One column of the current row into the value record; false when it cannot be read.
bool GetColumn(Select* s, uint16_t i, uint8_t* values) {
  const FieldDesc& f = s->fieldArray[i];
  const int column = i + 1;
  // A value is a flag byte followed by its data. The flag starts as 0x80 for null and is cleared
  // only at the end, so each early "return true" below leaves a null value with zeroed data.
  uint8_t* flag = values + f.valueOffset;
  uint8_t* value = flag + 1;
  *flag = 0x80;
  std::memset(value, 0, StorageSize(f));
  // Drops the memo of the previous row, so that a null in this row cannot deliver old data.
  s->memos[i].clear();
  s->hasMemo[i] = false;
  bool isNull = false;
  switch (f.type) {
    case DB_FT_NUMBER: {
      double d = 0;
      if (!odbcapi::GetDouble(s->stmt, column, &d, &isNull)) return false;
      if (isNull) return true;
      // Copied bytewise because the flag bytes and odd text lengths leave values unaligned.
      std::memcpy(value, &d, 8);
      break;
    }
    case DB_FT_LOGICAL: {
      bool bit = false;
      if (!odbcapi::GetBit(s->stmt, column, &bit, &isNull)) return false;
      if (isNull) return true;
      const int16_t v = bit ? 1 : 0;
      std::memcpy(value, &v, 2);
      break;
    }
    case DB_FT_DATE: {
      int year = 0;
      unsigned month = 0, day = 0;
      if (!odbcapi::GetDate(s->stmt, column, &year, &month, &day, &isNull)) return false;
      // A null and an impossible date both end as 0 and are stored as null.
      const uint32_t n = isNull ? 0 : DayNumber(year, month, day);
      if (n == 0) return true;
      std::memcpy(value, &n, 4);
      break;
    }
    case DB_FT_TIME: {
      std::string text;
      uint32_t t = 0;
      if (!odbcapi::GetData(s->stmt, column, false, &text, &isNull)) return false;
      if (isNull || !ParseTime(text, &t)) return true;
      std::memcpy(value, &t, 4);
      break;
    }
    case DB_FT_TEXT: {
      std::string text;
      if (!odbcapi::GetData(s->stmt, column, false, &text, &isNull)) return false;
      if (isNull) return true;
      const std::string ansi = WinUtf8ToAnsi(text);
      // Stops at an embedded zero byte and cuts to the field's width, leaving room for the zero
      // written after it.
      const size_t n = std::min<size_t>(strnlen(ansi.c_str(), ansi.size()), f.width);
      std::memcpy(value, ansi.data(), n);
      value[n] = 0;
      break;
    }
    case DB_FT_MEMO:
    case DB_FT_PICTURE: {
      std::string data;
      const bool text = f.type == DB_FT_MEMO;
      if (!odbcapi::GetData(s->stmt, column, !text, &data, &isNull)) return false;
      if (isNull) return true;
      s->memos[i] = text ? WinUtf8ToAnsi(data) : std::move(data);
      s->hasMemo[i] = true;
      // The record holds only the column number plus one; the data stays in the Select. ReadMemo
      // checks this number against the field asked for.
      const uint32_t ref = static_cast<uint32_t>(i) + 1;
      std::memcpy(value, &ref, 4);
      break;
    }
    default: return true;
  }
  *flag = 0;
  return true;
}

}  // namespace

int16_t OpenSelect(uint32_t connection, const char* text, TableHandle** out) {
  if (!out || !text) return kRefused;
  *out = nullptr;
  Connection* c = Find(connection);
  if (!c) return kNoConnection;
  std::string statement;
  // Checked before BeginReadOnly, so a refused text has nothing to undo.
  if (!sqltext::SingleSelect(WinAnsiToUtf8(text), &statement)) return kRefused;
  int16_t rc = BeginReadOnly(c);
  if (rc != 0) return rc;
  auto* s = new (std::nothrow) Select{};
  if (!s) {
    EndReadOnly(c);
    return DB_NO_MEMORY;
  }
  s->connection = connection;
  std::snprintf(s->path, sizeof s->path, "Query");
  // Undoes everything since BeginReadOnly. Later failures must leave through it, or the statement
  // and the read-only hold would remain.
  auto fail = [&](int16_t code) {
    odbcapi::FreeStatement(s->stmt);
    delete s;
    EndReadOnly(c);
    return code;
  };
  s->stmt = odbcapi::Execute(c->dbc, statement);
  if (!s->stmt) return fail(kOpenFailed);
  const int count = odbcapi::ColumnCount(s->stmt);
  if (count == 0) return fail(kRefused);
  s->fieldArray.resize(static_cast<size_t>(count));
  s->memos.resize(static_cast<size_t>(count));
  s->hasMemo.resize(static_cast<size_t>(count));
  uint32_t offset = 0;
  for (int i = 0; i < count; ++i) {
    odbcapi::Column column;
    if (!odbcapi::Describe(s->stmt, i + 1, &column)) return fail(kOpenFailed);
    FieldDesc& f = s->fieldArray[static_cast<size_t>(i)];
    DescribeField(column, &f);
    const std::string name = WinUtf8ToAnsi(column.name);
    if (name.empty())
      std::snprintf(f.name, sizeof f.name, "FIELD%d", i + 1);
    else
      std::snprintf(f.name, sizeof f.name, "%.32s", name.c_str());
    f.fieldNo = static_cast<int16_t>(i);
    f.valueOffset = static_cast<uint16_t>(offset);
    f.privateWord = static_cast<uint16_t>(column.sqlType);  // the column's SQL type
    // One flag byte plus the data: a number followed by a text of width 20 lie at offsets 0 and 9,
    // and the record takes 31 bytes.
    offset += 1u + StorageSize(f);
    // Offsets and the record size are 16-bit; checking after each column keeps the next offset in
    // range.
    if (offset > 0xFFFF) return fail(DB_TOO_BIG);
  }
  s->fieldCount = static_cast<uint16_t>(count);
  // Points into the vector's storage, so fieldArray must not be resized from here on.
  s->fields = s->fieldArray.data();
  s->valueRecordSize = static_cast<uint16_t>(offset);
  s->recordIdSize = 0;
  // Entered last, so the failure paths above can delete the Select without touching the set.
  g_selects.insert(s);
  *out = s;
  return 0;
}

// The end of the rows is a success with *end set to 1. values must have room for valueRecordSize
// bytes. Each row replaces the memos, so they have to be read before the next call.
int16_t ReadRow(Select* s, void* values, uint16_t* end) {
  if (!g_selects.count(s) || !values || !end) return DB_BAD_ARG;
  *end = 0;
  switch (odbcapi::Next(s->stmt)) {
    case odbcapi::Fetch::kEnd: *end = 1; return 0;
    case odbcapi::Fetch::kError: return kReadFailed;
    case odbcapi::Fetch::kRow: break;
  }
  auto* bytes = static_cast<uint8_t*>(values);
  // Goes from left to right because odbcapi wants a row's columns read in increasing order.
  for (uint16_t i = 0; i < s->fieldCount; ++i)
    if (!GetColumn(s, i, bytes)) return kReadFailed;
  return 0;
}

// On entry *position is the room in buffer; on return it is the full size. For the memo "Hello"
// and a room of 4 the call succeeds with *position 6 and *length 0, and the caller can repeat it
// with a larger buffer.
int16_t ReadMemo(Select* s, uint16_t field, const void* memoRef, uint32_t* position, void* buffer,
                 uint32_t* length) {
  if (!g_selects.count(s) || !position || !length) return DB_BAD_ARG;
  if (field >= s->fieldCount) return DB_FIELD_NO;
  const FieldDesc& f = s->fieldArray[field];
  if (f.type != DB_FT_MEMO && f.type != DB_FT_PICTURE) return DB_BAD_TYPE;
  uint32_t ref = 0;
  const auto* r = static_cast<const uint8_t*>(memoRef);
  // A null reference or a set null flag leaves ref at 0, which matches no field and ends in
  // DB_NO_MEMO.
  if (r && !(r[0] & 0x80)) std::memcpy(&ref, r + 1, 4);
  *length = 0;
  if (ref != static_cast<uint32_t>(field) + 1 || !s->hasMemo[field]) {
    *position = 0;
    return DB_NO_MEMO;
  }
  const std::string& data = s->memos[field];
  // A text is delivered with its zero byte.
  const uint32_t size = static_cast<uint32_t>(data.size() + (f.type == DB_FT_MEMO ? 1 : 0));
  const uint32_t room = *position;
  *position = size;
  if (size > room || !buffer) return 0;
  // c_str() guarantees a zero after the data, so the extra byte of a text is there to copy.
  std::memcpy(buffer, data.c_str(), size);
  *length = size;
  return 0;
}

int16_t CloseSelect(Select* s) {
  if (!g_selects.erase(s)) return DB_BAD_ARG;
  odbcapi::FreeStatement(s->stmt);
  // Gives back the hold that OpenSelect took with BeginReadOnly, provided the connection can still
  // be found.
  if (Connection* c = Find(s->connection)) EndReadOnly(c);
  delete s;
  return 0;
}

void CloseSelects(uint32_t connection) {
  for (auto it = g_selects.begin(); it != g_selects.end();) {
    // Steps on before closing, because CloseSelect erases the entry and would invalidate an
    // iterator still on it. Connection 0 closes the selects of all connections.
    Select* s = *it++;
    if (connection == 0 || s->connection == connection) CloseSelect(s);
  }
}

}  // namespace odbc
