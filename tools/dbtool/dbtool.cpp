// dbtool: creates, fills, dumps, counts and deletes records of dBASE tables through the
// database layer's public table interface, for people and tests.
//
//   dbtool create PATH --level 3|4|fox NAME:TYPE[:LEN[:DEC]] ...   types C, N, D, L, M
//   dbtool append PATH        CSV on standard input; the first row names the fields
//   dbtool dump PATH [--deleted]
//   dbtool count PATH
//   dbtool delete PATH RECNO
//   dbtool compact PATH       removes the deleted records
//   dbtool index PATH TAG KEY builds (or finds) the index tag of KEY and names it TAG
//   dbtool search PATH TAG VALUE    the rows whose key equals VALUE, in tag order
//   dbtool dump PATH --tag TAG      every row in the order of the tag
//
// dump and count also read a stored query (a PATH ending in .qry): its statement runs on
// its server and the rows of the result are written (a password that the .qry file leaves
// out is asked for on the terminal without echo). The ODBC driver library dbodbc.dll must
// be in dbtool's directory.
//
// KEY is a field name or a key expression; entries of a key of several parts are separated
// by commas ("OPDATE,OPTIME"), and so are the parts of a VALUE. The companion index keeps
// no tag names, so dbtool keeps them in PATH's ".tags" file beside the table (one
// "TAG<tab>KEY" a line); a TAG that is not there is taken as the KEY itself.
//
// CSV is UTF-8; dates are YYYYMMDD, logicals T or F, a memo (M) its text in the memo file
// (.dbt for levels 3 and 4, .fpt for fox), an empty value is null. LEN is the
// stored length of the field (for N with decimals: digits, point and decimals). dump
// writes a header row and one row per live record; with --deleted also the deleted ones,
// with a first column DELETED (T or F) and, as the layer hands out no values of deleted
// records, empty values for them.
//
// Exit status 0 on success; otherwise the layer's result code and its meaning on standard
// error and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <strings.h>
#include <vector>

#include "dblayer.h"
#include "exprcodec.h"
#include "exprconv.h"
#include "talwexpr.h"
#include "toolhost.h"
#include "win/text.h"

namespace {

int Fail(int16_t rc) {
  std::fprintf(stderr, "dbtool: %d %s\n", rc, DbResultText(rc));
  return 1;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "dbtool: %s\n"
               "usage: dbtool create PATH --level 3|4|fox NAME:TYPE[:LEN[:DEC]] ...\n"
               "       dbtool append PATH < rows.csv\n"
               "       dbtool dump PATH [--deleted]\n"
               "       dbtool count PATH\n"
               "       dbtool delete PATH RECNO\n"
               "       dbtool compact PATH\n"
               "       dbtool index PATH TAG FIELD|EXPRESSION\n"
               "       dbtool search PATH TAG VALUE\n"
               "       dbtool dump PATH --tag TAG\n",
               why);
  return 2;
}

// Splits one CSV record from the input (fields may be quoted, with "" for a quote and
// line breaks inside quotes). False at the end of the input.
bool ReadCsvRow(std::istream& in, std::vector<std::string>* row) {
  row->clear();
  std::string field;
  bool quoted = false, any = false;
  int c;
  while ((c = in.get()) != EOF) {
    any = true;
    if (quoted) {
      if (c == '"') {
        if (in.peek() == '"') {
          field += '"';
          in.get();
        } else {
          quoted = false;
        }
      } else {
        field += static_cast<char>(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row->push_back(field);
      field.clear();
    } else if (c == '\n') {
      break;
    } else if (c != '\r') {
      field += static_cast<char>(c);
    }
  }
  if (!any) return false;
  row->push_back(field);
  return true;
}

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A stored query is opened through the Query type (type index 3), any other path as a
// dBASE table.
int16_t OpenTable(const char* path, TableHandle** h) {
  OpenTableInfo info{DB_OPEN_QUIET, 0, {}};
  const size_t n = std::strlen(path);
  const bool query = n > 4 && strcasecmp(path + n - 4, ".qry") == 0;
  return DbOpenTable(query ? 3 : 1, 0, path, h, &info);
}

int Create(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[3], "--level") != 0) return Usage("create needs --level and fields");
  const std::string level = argv[4];
  uint16_t type = level == "3" ? 0 : level == "4" ? 1 : level == "fox" ? 2 : 99;
  if (type == 99) return Usage("level is 3, 4 or fox");
  std::vector<FieldDesc> fields;
  for (int i = 5; i < argc; ++i) {
    std::vector<std::string> parts;
    std::string fieldArg = argv[i];
    for (size_t pos = 0;;) {
      size_t colon = fieldArg.find(':', pos);
      parts.push_back(fieldArg.substr(pos, colon - pos));
      if (colon == std::string::npos) break;
      pos = colon + 1;
    }
    if (parts.size() < 2 || parts[0].empty() || parts[1].size() != 1) return Usage("field is NAME:TYPE[:LEN[:DEC]]");
    FieldDesc f{};
    std::string name = WinUtf8ToAnsi(parts[0]);
    std::strncpy(f.name, name.c_str(), 32);
    const int len = parts.size() > 2 ? std::atoi(parts[2].c_str()) : 0;
    const int dec = parts.size() > 3 ? std::atoi(parts[3].c_str()) : 0;
    switch (parts[1][0]) {
      case 'C': f.type = DB_FT_TEXT; f.width = static_cast<uint16_t>(len ? len : 10); break;
      case 'N':
        f.type = DB_FT_NUMBER;
        f.decimals = static_cast<int16_t>(dec);
        f.width = static_cast<uint16_t>(dec > 0 ? (len ? len : 10) - dec - 1 : (len ? len : 10));
        break;
      case 'D': f.type = DB_FT_DATE; break;
      case 'L': f.type = DB_FT_LOGICAL; break;
      case 'M': f.type = DB_FT_MEMO; break;
      default: return Usage("type is C, N, D, L or M");
    }
    fields.push_back(f);
  }
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  int16_t rc = DbCreateTable(type, 0, argv[2], static_cast<uint16_t>(fields.size()), fields.data(), &h, &info);
  if (rc != 0) return Fail(rc);
  rc = DbCloseTable(h);
  return rc ? Fail(rc) : 0;
}

// Puts a CSV value into the value record; false when it does not fit the field's type.
// Memo texts go to the memo file once the record exists.
bool PutValue(const FieldDesc& f, const std::string& text, uint8_t* rec) {
  if (text.empty() || f.type == DB_FT_MEMO) {
    DbSetValueNull(rec, f);
    return true;
  }
  switch (f.type) {
    case DB_FT_NUMBER: {
      char* end = nullptr;
      double d = std::strtod(text.c_str(), &end);
      if (*end) return false;
      DbSetValueNumber(rec, f, d);
      return true;
    }
    case DB_FT_TEXT:
      DbSetValueText(rec, f, WinUtf8ToAnsi(text).c_str());
      return true;
    case DB_FT_DATE: {
      if (text.size() != 8) return false;
      uint32_t day = exprconv::DateToDayNumber(static_cast<uint16_t>(std::atoi(text.substr(0, 4).c_str())),
                                               static_cast<uint16_t>(std::atoi(text.substr(4, 2).c_str())),
                                               static_cast<uint16_t>(std::atoi(text.substr(6, 2).c_str())));
      if (day == 0xFFFFFFFFu) return false;
      DbSetValueDword(rec, f, day);
      return true;
    }
    case DB_FT_LOGICAL:
      if (text != "T" && text != "F") return false;
      DbSetValueLogical(rec, f, text == "T" ? 1 : 0);
      return true;
    default:
      return false;
  }
}

std::string GetValue(const FieldDesc& f, const uint8_t* rec) {
  if (DbValueIsNull(rec, f)) return "";
  char buf[64];
  switch (f.type) {
    case DB_FT_NUMBER:
      if (f.binaryFlag)
        std::snprintf(buf, sizeof buf, "%.17g", DbValueNumber(rec, f));
      else
        std::snprintf(buf, sizeof buf, "%.*f", f.decimals > 0 ? f.decimals : 0, DbValueNumber(rec, f));
      return buf;
    case DB_FT_TEXT:
      return WinAnsiToUtf8(DbValueText(rec, f));
    case DB_FT_DATE: {
      uint16_t y, m, d;
      if (exprconv::DayNumberToDate(DbValueDword(rec, f), &y, &m, &d) != 0) return "";
      std::snprintf(buf, sizeof buf, "%04u%02u%02u", y, m, d);
      return buf;
    }
    case DB_FT_TIME: {
      uint16_t h, mi, s, c;
      exprconv::SplitTimeHundredths(DbValueDword(rec, f), &h, &mi, &s, &c);
      std::snprintf(buf, sizeof buf, "%02u%02u%02u%02u", h, mi, s, c);
      return buf;
    }
    case DB_FT_LOGICAL:
      return DbValueLogical(rec, f) ? "T" : "F";
    default:
      return "";
  }
}

// The text of a memo field of the record.
int16_t MemoText(TableHandle* h, uint16_t field, const uint8_t* rec, std::string* text) {
  text->clear();
  const FieldDesc& f = h->fields[field];
  if (DbValueIsNull(rec, f)) return 0;
  uint8_t ref[5];
  std::memcpy(ref, DbValuePtr(rec, f) - 1, 5);
  std::vector<char> buf(1024);
  for (;;) {
    uint32_t size = static_cast<uint32_t>(buf.size()), got = 0;
    int16_t rc = DbReadMemo(h, DbValueRecno(rec), field, ref, &size, buf.data(), &got, 0, 0);
    if (rc != 0) return rc;
    if (got != 0 || size == 0) {
      *text = WinAnsiToUtf8(std::string(buf.data(), got ? got - 1 : 0));
      return 0;
    }
    if (size <= buf.size()) return DB_MEMO_READ;
    buf.resize(size);
  }
}

int Append(const char* path) {
  TableHandle* h = nullptr;
  int16_t rc = OpenTable(path, &h);
  if (rc != 0) return Fail(rc);
  std::vector<std::string> row;
  if (!ReadCsvRow(std::cin, &row)) return DbCloseTable(h), 0;
  std::vector<int> map;  // CSV column -> field
  for (const std::string& name : row) {
    int found = -1;
    std::string ansi = WinUtf8ToAnsi(name);
    for (uint16_t i = 0; i < h->fieldCount; ++i)
      if (lstrcmpi(h->fields[i].name, ansi.c_str()) == 0) found = i;
    if (found < 0) {
      std::fprintf(stderr, "dbtool: no field %s\n", name.c_str());
      DbCloseTable(h);
      return 1;
    }
    map.push_back(found);
  }
  std::vector<uint8_t> rec(h->valueRecordSize);
  int line = 1;
  auto fail = [&](int16_t code) {
    DbCloseTable(h);
    return Fail(code);
  };
  while (ReadCsvRow(std::cin, &row)) {
    ++line;
    if (row.size() == 1 && row[0].empty()) continue;
    std::fill(rec.begin(), rec.end(), 0);
    for (uint16_t i = 0; i < h->fieldCount; ++i) DbSetValueNull(rec.data(), h->fields[i]);
    for (size_t c = 0; c < row.size() && c < map.size(); ++c) {
      if (!PutValue(h->fields[map[c]], row[c], rec.data())) {
        std::fprintf(stderr, "dbtool: line %d: bad value for %s\n", line, h->fields[map[c]].name);
        DbCloseTable(h);
        return 1;
      }
    }
    rc = DbInsertRecord(h, rec.data());
    if (rc != 0) return fail(rc);
    for (size_t c = 0; c < row.size() && c < map.size(); ++c) {
      const FieldDesc& f = h->fields[map[c]];
      if (f.type != DB_FT_MEMO || row[c].empty()) continue;
      const std::string text = WinUtf8ToAnsi(row[c]);
      uint8_t ref[5];
      rc = DbWriteMemo(h, DbValueRecno(rec.data()), static_cast<uint16_t>(map[c]), ref,
                       static_cast<uint32_t>(text.size() + 1), text.c_str());
      if (rc != 0) return fail(rc);
    }
  }
  rc = DbCloseTable(h);
  return rc ? Fail(rc) : 0;
}

// Reads the next batch of rows into buf: first call with first set; *count in: room, out:
// rows read (fewer at the end).
using RowReader = std::function<int16_t(bool first, uint16_t* count, uint8_t* buf)>;

int PrintRows(TableHandle* h, bool deleted, const RowReader& read) {
  int16_t rc = 0;
  std::string line = deleted ? "DELETED" : "";
  for (uint16_t i = 0; i < h->fieldCount; ++i) {
    if (!line.empty()) line += ',';
    line += CsvField(WinAnsiToUtf8(h->fields[i].name));
  }
  std::cout << line << '\n';
  const uint16_t size = h->valueRecordSize;
  constexpr uint16_t kBatch = 100;
  std::vector<uint8_t> buf(static_cast<size_t>(size) * kBatch);
  uint32_t expected = 1;  // the next record number in the file
  auto printRow = [&](const uint8_t* rec, const char* flag) {
    std::string out = deleted ? flag : "";
    for (uint16_t i = 0; i < h->fieldCount; ++i) {
      if (deleted || i > 0) out += ',';
      if (!rec) continue;
      std::string value;
      if (h->fields[i].type == DB_FT_MEMO) {
        int16_t memoRc = MemoText(h, i, rec, &value);
        if (memoRc != 0) return memoRc;
      } else {
        value = GetValue(h->fields[i], rec);
      }
      out += CsvField(value);
    }
    std::cout << out << '\n';
    return int16_t{0};
  };
  for (bool first = true;; first = false) {
    uint16_t count = kBatch;
    rc = read(first, &count, buf.data());
    if (rc != 0) break;
    for (uint16_t k = 0; k < count; ++k) {
      const uint8_t* rec = buf.data() + static_cast<size_t>(k) * size;
      const uint32_t n = DbValueRecno(rec);
      // Records passed over by the read are the deleted ones.
      for (; deleted && expected < n; ++expected) printRow(nullptr, "T");
      rc = printRow(rec, "F");
      if (rc != 0) break;
      expected = n + 1;
    }
    if (rc != 0 || count < kBatch) break;
  }
  int16_t closeRc = DbCloseTable(h);
  if (rc != 0) return Fail(rc);
  return closeRc ? Fail(closeRc) : 0;
}

int Dump(const char* path, bool deleted) {
  TableHandle* h = nullptr;
  int16_t rc = OpenTable(path, &h);
  if (rc != 0) return Fail(rc);
  uint32_t last = 0;
  return PrintRows(h, deleted, [&](bool first, uint16_t* count, uint8_t* buf) {
    int16_t r = first ? DbReadFirst(h, 0, count, buf) : DbReadNext(h, 0, nullptr, last, count, buf);
    if (r == 0 && *count > 0) last = DbValueRecno(buf + static_cast<size_t>(*count - 1) * h->valueRecordSize);
    return r;
  });
}

// ----- index tags -----

std::string TagFile(const char* path) {
  std::string p = path;
  const size_t slash = p.find_last_of('/'), dot = p.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
  return p + ".tags";
}

// The key of tag name TAG from the .tags file, or TAG itself.
std::string TagKey(const char* path, const std::string& tag) {
  std::ifstream in(TagFile(path));
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos && line.compare(0, tab, tag) == 0) return line.substr(tab + 1);
  }
  return tag;
}

void NameTag(const char* path, const std::string& tag, const std::string& key) {
  std::vector<std::string> lines;
  {
    std::ifstream in(TagFile(path));
    std::string line;
    while (std::getline(in, line))
      if (line.compare(0, tag.size() + 1, tag + "\t") != 0) lines.push_back(line);
  }
  lines.push_back(tag + "\t" + key);
  std::ofstream out(TagFile(path), std::ios::trunc);
  for (const std::string& l : lines) out << l << '\n';
}

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  for (size_t pos = 0;;) {
    const size_t comma = s.find(',', pos);
    parts.push_back(s.substr(pos, comma - pos));
    if (comma == std::string::npos) return parts;
    pos = comma + 1;
  }
}

int16_t ResolveField(const char*, const char* name, uint32_t* ref, int16_t* type, int16_t* size, int16_t* caseFlag,
                     ExprContext data) {
  const auto* h = reinterpret_cast<const TableHandle*>(data);
  for (uint16_t i = 0; i < h->fieldCount; ++i) {
    if (lstrcmpi(h->fields[i].name, name) != 0) continue;
    *ref = i;
    *type = h->fields[i].type;
    *size = static_cast<int16_t>(h->fields[i].type == DB_FT_TEXT ? h->fields[i].width + 1 : DbFieldStorageSize(&h->fields[i]));
    *caseFlag = 0;
    return 0;
  }
  return -1;
}

// The key expression set of KEY (one ascending entry per comma-separated part).
int16_t CompileKey(TableHandle* h, const std::string& key, ExprSet** set) {
  int16_t rc = EXPRCREATES(set);
  for (const std::string& part : SplitCommas(key)) {
    if (rc != 0) break;
    uint8_t code[512];
    uint16_t length = sizeof code, parsed = 0;
    const std::string ansi = WinUtf8ToAnsi(part);
    rc = EXPRPARSE(ansi.c_str(), &length, code, ResolveField, nullptr, &parsed, reinterpret_cast<ExprContext>(h));
    int16_t type = 0, size = 0;
    if (rc == 0) rc = EXPRTYPE(code, &type, &size);
    if (rc == 0) rc = EXPRADDS(code, length, type, static_cast<uint16_t>(size), 1, set);
  }
  if (rc != 0 && *set) {
    EXPRDELS(*set);
    *set = nullptr;
  }
  return rc;
}

// Opens the table and finds (or builds) the tag named TAG: its number and key set.
int16_t OpenTag(const char* path, const std::string& tag, TableHandle** h, uint16_t* number, ExprSet** set) {
  int16_t rc = OpenTable(path, h);
  if (rc != 0) return rc;
  rc = CompileKey(*h, TagKey(path, tag), set);
  if (rc == 0) rc = DbIndex(*h, 0, *set, 1, 0, number);
  if (rc != 0) {
    if (*set) EXPRDELS(*set);
    *set = nullptr;
    DbCloseTable(*h);
  }
  return rc;
}

int Index(const char* path, const char* tag, const char* key) {
  TableHandle* h = nullptr;
  int16_t rc = OpenTable(path, &h);
  if (rc != 0) return Fail(rc);
  ExprSet* set = nullptr;
  uint16_t number = 0;
  rc = CompileKey(h, key, &set);
  if (rc == 0) rc = DbIndex(h, 0, set, 1, 0, &number);
  if (set) EXPRDELS(set);
  const int16_t closeRc = DbCloseTable(h);
  if (rc == 0) rc = closeRc;
  if (rc != 0) return Fail(rc);
  NameTag(path, tag, key);
  std::printf("%s %u\n", tag, number);
  return 0;
}

// The search key of VALUE for the key set: per entry its status byte and its value in the
// entry's slot (a one-field key is the same bytes).
bool SearchKey(const ExprSet* set, const std::string& value, std::vector<uint8_t>* key) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(set);
  const std::vector<std::string> parts = SplitCommas(value);
  if (parts.size() != exprcodec::SetCount(block)) return false;
  key->clear();
  for (size_t i = 0; i < parts.size(); ++i) {
    const exprcodec::SetEntry e = exprcodec::GetEntry(block, i);
    FieldDesc f{};
    f.type = static_cast<int16_t>(e.type);
    f.width = static_cast<uint16_t>(e.size > 0 ? e.size - 1 : 0);
    std::vector<uint8_t> slot(1u + e.size + 8u, 0);
    if (!PutValue(f, parts[i], slot.data())) return false;
    key->insert(key->end(), slot.begin(), slot.begin() + 1 + e.size);
  }
  return true;
}

int Search(const char* path, const char* tag, const char* value) {
  TableHandle* h = nullptr;
  ExprSet* set = nullptr;
  uint16_t number = 0;
  int16_t rc = OpenTag(path, tag, &h, &number, &set);
  if (rc != 0) return Fail(rc);
  std::vector<uint8_t> key;
  const bool ok = SearchKey(set, value, &key);
  EXPRDELS(set);
  if (!ok) {
    DbCloseTable(h);
    return Usage("VALUE does not fit the tag's key");
  }
  uint32_t last = 0;
  return PrintRows(h, false, [&](bool first, uint16_t* count, uint8_t* buf) {
    int16_t r = first ? DbSearch(h, number, key.data(), 0, count, buf)
                      : DbSearchNext(h, number, key.data(), key.data(), last, 0, count, buf);
    if (r == 0 && *count > 0) last = DbValueRecno(buf + static_cast<size_t>(*count - 1) * h->valueRecordSize);
    return r;
  });
}

// Every row in the order of the tag: the (record, key) pairs come from the index, the
// rows are read by their numbers.
int DumpByTag(const char* path, const char* tag) {
  TableHandle* h = nullptr;
  ExprSet* set = nullptr;
  uint16_t number = 0;
  int16_t rc = OpenTag(path, tag, &h, &number, &set);
  if (rc != 0) return Fail(rc);
  const uint16_t keyLength = EXPRSIZES(set);
  EXPRDELS(set);
  std::vector<uint8_t> pairs, lastKey;
  uint32_t last = 0;
  return PrintRows(h, false, [&](bool first, uint16_t* count, uint8_t* buf) {
    const uint16_t entry = static_cast<uint16_t>(4 + keyLength);
    pairs.assign(static_cast<size_t>(*count) * entry, 0);
    int16_t r = first ? DbSearchIdx(h, number, nullptr, 5, count, pairs.data())
                      : DbSearchNextIdx(h, number, nullptr, lastKey.data(), &last, 5, count, pairs.data());
    if (r != 0 || *count == 0) return r;
    std::vector<uint32_t> recnos(*count);
    for (uint16_t i = 0; i < *count; ++i) std::memcpy(&recnos[i], pairs.data() + static_cast<size_t>(i) * entry, 4);
    const uint8_t* tail = pairs.data() + static_cast<size_t>(*count - 1) * entry;
    std::memcpy(&last, tail, 4);
    lastKey.assign(tail + 4, tail + entry);
    uint16_t read = *count;
    r = DbReadRecord(h, &read, recnos.data(), buf, 0);
    *count = read;
    return r;
  });
}

int Count(const char* path) {
  TableHandle* h = nullptr;
  int16_t rc = OpenTable(path, &h);
  if (rc != 0) return Fail(rc);
  uint32_t n = 0;
  rc = DbRecordCount(h, &n, 0);
  DbCloseTable(h);
  if (rc != 0) return Fail(rc);
  std::printf("%u\n", n);
  return 0;
}

int Delete(const char* path, const char* recno) {
  char* end = nullptr;
  unsigned long n = std::strtoul(recno, &end, 10);
  if (*end || n == 0 || n > 0xFFFFFFFFul) return Usage("RECNO is a record number from 1");
  TableHandle* h = nullptr;
  int16_t rc = OpenTable(path, &h);
  if (rc != 0) return Fail(rc);
  const uint32_t r = static_cast<uint32_t>(n);
  rc = DbDeleteRecord(h, 1, &r);
  int16_t closeRc = DbCloseTable(h);
  if (rc != 0) return Fail(rc);
  return closeRc ? Fail(closeRc) : 0;
}

int Compact(const char* path) {
  TableHandle* h = nullptr;
  int16_t rc = OpenTable(path, &h);
  if (rc != 0) return Fail(rc);
  rc = DbCompactTable(h);
  const int16_t closeRc = DbCloseTable(h);
  if (rc == 0) rc = closeRc;
  return rc ? Fail(rc) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage("missing command or path");
  const std::string cmd = argv[1];
  DbToolRegisterProgram();
  int16_t rc = DbLayerInit(nullptr, nullptr, nullptr);
  if (rc != 0) return Fail(rc);
  DbUseTerminalPasswordPrompt();  // a protected table asks on the terminal
  DbUseTerminalLoginPrompt();     // so does a stored query without its password
  int status;
  if (cmd == "create")
    status = Create(argc, argv);
  else if (cmd == "append" && argc == 3)
    status = Append(argv[2]);
  else if (cmd == "dump" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--deleted") == 0)))
    status = Dump(argv[2], argc == 4);
  else if (cmd == "dump" && argc == 5 && std::strcmp(argv[3], "--tag") == 0)
    status = DumpByTag(argv[2], argv[4]);
  else if (cmd == "index" && argc == 5)
    status = Index(argv[2], argv[3], argv[4]);
  else if (cmd == "search" && argc == 5)
    status = Search(argv[2], argv[3], argv[4]);
  else if (cmd == "count" && argc == 3)
    status = Count(argv[2]);
  else if (cmd == "compact" && argc == 3)
    status = Compact(argv[2]);
  else if (cmd == "delete" && argc == 4)
    status = Delete(argv[2], argv[3]);
  else
    status = Usage("unknown command or arguments");
  DbLayerExit();
  return status;
}
