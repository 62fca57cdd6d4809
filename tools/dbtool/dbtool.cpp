// dbtool: creates, fills, dumps, counts and deletes records of tables through the database
// layer's public table interface, for people and tests: dBASE tables, and the foreign
// types' text, worksheet and Excel files.
//
//   dbtool create PATH [--type T] [--level 3|4|fox] [--from CSV] NAME:TYPE[:LEN[:DEC]][@START] ...
//                             types C, N, D, L, M (and T, a time, for the foreign types)
//   dbtool append PATH        CSV on standard input; the first row names the fields
//   dbtool dump PATH [--deleted]
//   dbtool count PATH
//   dbtool delete PATH RECNO
//   dbtool compact PATH       removes the deleted records
//   dbtool index PATH TAG KEY builds (or finds) the index tag of KEY and names it TAG
//   dbtool search PATH TAG VALUE    the rows whose key equals VALUE, in tag order
//   dbtool dump PATH --tag TAG      every row in the order of the tag
//   dbtool --help
//
// The table type comes from PATH's extension as the layer's registry lists them (txt:
// delimited text; wk1, wks, wrk, wr1, wk3, wk4: worksheet; xls: Excel; qry: a stored
// query; anything else a dBASE table, whose level --level gives at a create); --type
// dbase|delimited|fixed|worksheet|wk1|excel|xls|qry chooses another. Options of the foreign
// types:
//   --delimiter C   the delimiter of delimited text (default ","; "tab" for a tab)
//   --header        the first line holds the field names (delimited and fixed text)
//   --oem           the file's text is in the OEM character set (text types)
//   --layout SPEC   the columns of a fixed-length file, NAME:TYPE:LEN[@START] separated by
//                   commas (START from 1; default: after the previous column); without
//                   it the layout is proposed from the file's first line (10 columns a
//                   field, named by the line's words)
//   --no-names      a worksheet's or Excel file's first row holds no field names
//                   (answers the question that opening one asks; a create writes no row
//                   of names)
//   --sheet TEXT    the sheet or named range of a three-dimensional worksheet: the first
//                   one whose entry in the list ("Sheet NAME", or the range's name)
//                   begins with TEXT (default: the first)
//   --from FILE     a create inserts the CSV rows of FILE before it closes the table (the
//                   only way to fill a worksheet or an Excel file: one that is not being
//                   created takes no rows)
// A fixed-length create takes @START from each field (default: after the previous one).
// A worksheet is always created as NAME.WK1.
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
// CSV is UTF-8; dates are YYYYMMDD, times HHMMSScc, logicals T or F, a memo (M) its text
// (in the memo file: .dbt for levels 3 and 4, .fpt for fox; in the file itself for the
// text types), an empty value is null. LEN is the stored length of the field (for N with
// decimals: digits, point and decimals; for the foreign types the field's width). dump
// writes a header row and one row per live record; with --deleted also the deleted ones,
// with a first column DELETED (T or F) and, as the layer hands out no values of deleted
// records, empty values for them.
//
// Exit status 0 on success; otherwise the layer's result code and its meaning on standard
// error and exit status 1 (2 for a wrong command line).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/registry.h"
#include "dblayer.h"
#include "exprcodec.h"
#include "exprconv.h"
#include "talwexpr.h"
#include "foreign/foreignopts.h"
#include "foreign/foreignres.h"
#include "toolhost.h"
#include "win/memory.h"
#include "win/text.h"
#include "win/user_host.h"

namespace {

// The command line: the positional words (command, path, ...) and the options.
struct Options {
  std::vector<std::string> args;
  std::string type;    // --type
  std::string level;   // --level
  char delimiter = ',';
  bool header = false;
  bool oem = false;
  std::string layout;  // --layout
  bool names = true;   // not --no-names
  std::string sheet;   // --sheet
  bool deleted = false;
  std::string tag;     // --tag
  std::string from;    // --from: rows for a create
  bool help = false;
};
Options g_opt;

// The table type of the path: a registry index and its type id (0: a dBASE table).
struct TableType {
  uint16_t index = 1;
  uint32_t id = 0;
};
TableType g_type;

// True when the table is one of the built-in engine's: a dBASE table, or the snapshot in
// which a stored query's rows arrive.
bool BuiltinTable() { return g_type.id == 0 || g_type.id == 10; }

int Fail(int16_t rc) {
  std::fprintf(stderr, "dbtool: %d %s\n", rc, DbResultText(rc));
  return 1;
}

const char kUsage[] =
    "usage: dbtool create PATH [--type T] [--level 3|4|fox] [--from CSV] NAME:TYPE[:LEN[:DEC]][@START] ...\n"
    "       dbtool append PATH < rows.csv\n"
    "       dbtool dump PATH [--deleted]\n"
    "       dbtool count PATH\n"
    "       dbtool delete PATH RECNO\n"
    "       dbtool compact PATH\n"
    "       dbtool index PATH TAG FIELD|EXPRESSION\n"
    "       dbtool search PATH TAG VALUE\n"
    "       dbtool dump PATH --tag TAG\n"
    "types: C text, N number, D date, L logical, M memo or long text, T time (not dBASE)\n"
    "options:\n"
    "  --type dbase|delimited|fixed|worksheet|wk1|excel|xls|qry\n"
    "                   the table type (default: from PATH's extension: txt delimited,\n"
    "                   wk1 wks wrk wr1 wk3 wk4 worksheet, xls excel, qry a stored query,\n"
    "                   others dBASE)\n"
    "  --level 3|4|fox  the dBASE level of a created table\n"
    "  --delimiter C    delimited text: the delimiter (default \",\"; tab for a tab)\n"
    "  --header         text: the first line holds the field names\n"
    "  --oem            text: the file's text is in the OEM character set\n"
    "  --layout SPEC    fixed text: the columns NAME:TYPE:LEN[@START],... (default: one\n"
    "                   text column 10 wide per word of the first line)\n"
    "  --no-names       worksheet, Excel: the first row holds no field names (create: none\n"
    "                   written)\n"
    "  --sheet TEXT     three-dimensional worksheet: the sheet (\"Sheet NAME\") or named\n"
    "                   range whose entry begins with TEXT (default: the first)\n"
    "  @START           fixed text create: the field's start column (default: after the last)\n"
    "  --from FILE      create: then insert the CSV rows of FILE, as append does (a\n"
    "                   worksheet or Excel file takes rows only while it is being created)\n"
    "A worksheet is always created as NAME.WK1. CSV is UTF-8; dates YYYYMMDD, times\n"
    "HHMMSScc, logicals T or F; an empty value is null.\n";

int Usage(const char* why) {
  std::fprintf(stderr, "dbtool: %s\n%s", why, kUsage);
  return 2;
}

// Takes the options out of the command line; false (and *why) for a wrong one.
bool ParseOptions(int argc, char** argv, const char** why) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a.compare(0, 2, "--") != 0) {
      g_opt.args.push_back(a);
    } else if (a == "--help") {
      g_opt.help = true;
    } else if (a == "--type") {
      if (!value(&g_opt.type)) return *why = "--type needs a type", false;
    } else if (a == "--level") {
      if (!value(&g_opt.level)) return *why = "--level needs 3, 4 or fox", false;
    } else if (a == "--delimiter") {
      if (!value(&v) || (v != "tab" && v.size() != 1)) return *why = "--delimiter needs one character", false;
      g_opt.delimiter = v == "tab" ? '\t' : v[0];
    } else if (a == "--header") {
      g_opt.header = true;
    } else if (a == "--oem") {
      g_opt.oem = true;
    } else if (a == "--layout") {
      if (!value(&g_opt.layout)) return *why = "--layout needs the columns", false;
    } else if (a == "--no-names") {
      g_opt.names = false;
    } else if (a == "--sheet") {
      if (!value(&g_opt.sheet)) return *why = "--sheet needs a name", false;
    } else if (a == "--deleted") {
      g_opt.deleted = true;
    } else if (a == "--tag") {
      if (!value(&g_opt.tag)) return *why = "--tag needs a tag", false;
    } else if (a == "--from") {
      if (!value(&g_opt.from)) return *why = "--from needs a CSV file", false;
    } else {
      return *why = "unknown option", false;
    }
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsDbaseId(uint32_t id) { return id == 0 || id == 1 || id == 7 || id == 9; }

// The type of the table at path: --type, else the first registry type that lists the
// path's extension (a dBASE type means the dBASE table of dbtool's default level).
bool ResolveType(const CategoryRecord* registry, uint16_t count, const std::string& path) {
  uint32_t id = 0;
  if (!g_opt.type.empty()) {
    static const struct {
      const char* name;
      uint32_t id;
    } kNames[] = {{"dbase", 0}, {"delimited", 4}, {"fixed", 13}, {"worksheet", 6},
                  {"wk1", 6},   {"excel", 5},    {"xls", 5},     {"qry", 10}};
    bool known = false;
    for (const auto& n : kNames)
      if (Lower(g_opt.type) == n.name) id = n.id, known = true;
    if (!known) return false;
  } else {
    const size_t slash = path.find_last_of("/\\"), dot = path.find_last_of('.');
    const std::string ext =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? Lower(path.substr(dot + 1)) : "";
    for (uint16_t i = 0; i < count && !ext.empty() && id == 0; ++i) {
      const std::string list = Lower(registry[i].Extension());
      for (size_t pos = 0; pos <= list.size();) {
        const size_t semi = std::min(list.find(';', pos), list.size());
        if (list.compare(pos, semi - pos, ext) == 0 && semi > pos) {
          id = registry[i].TypeId();
          break;
        }
        pos = semi + 1;
      }
    }
  }
  g_type = TableType{};
  if (IsDbaseId(id)) return true;
  for (uint16_t i = 0; i < count; ++i)
    if (registry[i].TypeId() == id) {
      g_type.index = i;
      g_type.id = id;
      return true;
    }
  return false;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  for (size_t pos = 0;;) {
    const size_t at = s.find(sep, pos);
    parts.push_back(s.substr(pos, at - pos));
    if (at == std::string::npos) return parts;
    pos = at + 1;
  }
}

// One field of a create or a layout: NAME:TYPE[:LEN[:DEC]][@START] (START only for
// fixed-length text, where it goes into the buffer-offset word; 0: after the last field).
bool ParseField(std::string text, bool dbase, FieldDesc* f, uint16_t* start) {
  *f = FieldDesc{};
  *start = 0;
  const size_t at = text.find('@');
  if (at != std::string::npos) {
    if (g_type.id != 13) return false;
    *start = static_cast<uint16_t>(std::atoi(text.c_str() + at + 1));
    if (*start == 0) return false;
    text.resize(at);
  }
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.size() < 2 || parts.size() > 4 || parts[0].empty() || parts[1].size() != 1) return false;
  const std::string name = WinUtf8ToAnsi(parts[0]);
  std::strncpy(f->name, name.c_str(), 32);
  const int len = parts.size() > 2 ? std::atoi(parts[2].c_str()) : 0;
  const int dec = parts.size() > 3 ? std::atoi(parts[3].c_str()) : 0;
  if (len < 0 || len > 65535 || dec < 0) return false;
  switch (parts[1][0]) {
    case 'C': f->type = DB_FT_TEXT; f->width = static_cast<uint16_t>(len ? len : 10); break;
    case 'N':
      f->type = DB_FT_NUMBER;
      f->decimals = static_cast<int16_t>(dec);
      f->width = static_cast<uint16_t>(len ? len : 10);
      if (dbase && dec > 0) f->width = static_cast<uint16_t>(f->width - dec - 1);
      break;
    case 'D': f->type = DB_FT_DATE; f->width = static_cast<uint16_t>(len ? len : 10); break;
    case 'T':
      if (dbase) return false;
      f->type = DB_FT_TIME;
      f->width = static_cast<uint16_t>(len ? len : 11);
      break;
    case 'L': f->type = DB_FT_LOGICAL; f->width = static_cast<uint16_t>(len); break;
    case 'M': f->type = DB_FT_MEMO; f->width = static_cast<uint16_t>(len); break;
    default: return false;
  }
  if (dbase && f->type == DB_FT_DATE) f->width = 0;
  return true;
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

// The columns of --layout as a column block (nullptr, and *why, when the layout is wrong).
HGLOBAL LayoutBlock(uint16_t* count, const char** why) {
  std::vector<FixedTextColumn> columns;
  uint16_t next = 1;
  for (const std::string& column : Split(g_opt.layout, ',')) {
    FieldDesc f{};
    uint16_t start = 0;
    if (!ParseField(column, false, &f, &start) || f.width == 0) {
      *why = "a layout column is NAME:TYPE:LEN[@START]";
      return nullptr;
    }
    FixedTextColumn c{};
    std::memcpy(c.name, f.name, sizeof c.name);
    c.type = f.type;
    c.start = start ? start : next;
    c.width = f.width;
    next = static_cast<uint16_t>(c.start + c.width);
    columns.push_back(c);
  }
  *count = static_cast<uint16_t>(columns.size());
  HGLOBAL block = NewFixedColumnBlock(columns.data(), *count);
  if (!block) *why = "no memory for the layout";
  return block;
}

// Answers the question that opening a worksheet asks, from --no-names and --sheet.
void AnswerSheetQuestion(HWND dlg, const char* kind, void*) {
  if (std::strcmp(kind, "dialog") != 0) return;
  CheckDlgButton(dlg, IDC_NAMES_ROW, g_opt.names ? BST_CHECKED : BST_UNCHECKED);
  HWND list = GetDlgItem(dlg, IDC_SHEET_LIST);
  if (list && !g_opt.sheet.empty()) {
    const std::string text = WinUtf8ToAnsi(g_opt.sheet);
    const LRESULT at = SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (at == LB_ERR) {
      std::fprintf(stderr, "dbtool: no sheet or range %s\n", g_opt.sheet.c_str());
      SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
}

int16_t OpenTable(const char* path, TableHandle** h) {
  OpenTableInfo info{DB_OPEN_QUIET, 0, {}};
  if (g_type.id == 0) return DbOpenTable(1, 0, path, h, &info);
  info = OpenTableInfo{};
  switch (g_type.id) {
    case 4:
      SetDelimitedOptions(&info, DelimitedTextOptions{g_opt.delimiter, g_opt.oem, g_opt.header});
      return DbOpenTable(g_type.index, 0, path, h, &info);
    case 13: {
      FixedTextOptions o;
      o.oem = g_opt.oem;
      o.header = g_opt.header;
      int16_t rc = 0;
      if (!g_opt.layout.empty()) {
        const char* why = nullptr;
        o.columns = LayoutBlock(&o.count, &why);
        if (!o.columns) {
          std::fprintf(stderr, "dbtool: %s\n", why);
          return DB_BAD_ARG;
        }
        SetFixedOptions(&info, o);
      } else {
        SetFixedOptions(&info, o);
        rc = TxtProposeFixedLayout(path, &info);
        o = GetFixedOptions(info);
      }
      if (rc == 0) rc = DbOpenTable(g_type.index, 0, path, h, &info);
      // The open keeps its own copy of the columns.
      if (o.columns) GlobalFree(o.columns);
      return rc;
    }
    case 5:
    case 6: {
      WinSetModalHook(AnswerSheetQuestion, nullptr);
      const int16_t rc = DbOpenTable(g_type.index, 0, path, h, &info);
      WinSetModalHook(nullptr, nullptr);
      return rc;
    }
    default:
      info.flags = DB_OPEN_QUIET;
      return DbOpenTable(g_type.index, 0, path, h, &info);
  }
}

int AppendRows(TableHandle* h, std::istream& in);

int Create() {
  const std::vector<std::string>& a = g_opt.args;
  const bool dbase = g_type.id == 0;
  uint16_t type = g_type.index;
  if (dbase) {
    if (g_opt.level.empty() || a.size() < 3) return Usage("create needs --level and fields");
    type = g_opt.level == "3" ? 0 : g_opt.level == "4" ? 1 : g_opt.level == "fox" ? 2 : 99;
    if (type == 99) return Usage("level is 3, 4 or fox");
  } else if (a.size() < 3) {
    return Usage("create needs fields");
  }
  std::vector<FieldDesc> fields;
  uint16_t next = 1;  // fixed-length text: the column after the last field
  for (size_t i = 2; i < a.size(); ++i) {
    FieldDesc f{};
    uint16_t start = 0;
    if (!ParseField(a[i], dbase, &f, &start)) return Usage("field is NAME:TYPE[:LEN[:DEC]][@START]");
    if (g_type.id == 13) {
      if (f.type == DB_FT_LOGICAL && f.width == 0) f.width = 1;
      if (f.type == DB_FT_MEMO && f.width == 0) f.width = 1024;
      f.valueOffset = start ? start : next;
      next = static_cast<uint16_t>(f.valueOffset + f.width);
    }
    fields.push_back(f);
  }
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  if (g_type.id == 4) SetDelimitedOptions(&info, DelimitedTextOptions{g_opt.delimiter, g_opt.oem, g_opt.header});
  if (g_type.id == 13) {
    FixedTextOptions o;
    o.oem = g_opt.oem;
    o.header = g_opt.header;
    SetFixedOptions(&info, o);
  }
  if (g_type.id == 5 || g_type.id == 6) SetInfoWord(&info, 3, g_opt.names ? 1 : 0);
  std::ifstream rows;
  if (!g_opt.from.empty()) {
    rows.open(g_opt.from);
    if (!rows) return Usage("--from names no readable file");
  }
  int16_t rc = DbCreateTable(type, 0, a[1].c_str(), static_cast<uint16_t>(fields.size()), fields.data(), &h, &info);
  if (rc != 0) return Fail(rc);
  if (rows.is_open()) return AppendRows(h, rows);
  rc = DbCloseTable(h);
  return rc ? Fail(rc) : 0;
}

// Puts a CSV value into the value record; false when it does not fit the field's type.
// Memo texts go to the memo file once the record exists; a text table's long texts are
// handed over in a block of global memory (kept in *blocks, freed after the insert).
bool PutValue(const FieldDesc& f, const std::string& text, uint8_t* rec,
              std::vector<HGLOBAL>* blocks = nullptr) {
  if (text.empty() || (f.type == DB_FT_MEMO && !blocks)) {
    DbSetValueNull(rec, f);
    return true;
  }
  switch (f.type) {
    case DB_FT_MEMO: {
      const std::string ansi = WinUtf8ToAnsi(text);
      HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(ansi.size() + 1));
      char* p = static_cast<char*>(GlobalLock(block));
      if (!p) return false;
      std::memcpy(p, ansi.c_str(), ansi.size() + 1);
      GlobalUnlock(block);
      blocks->push_back(block);
      DbSetValueDword(rec, f, LongTextHandleValue(block));
      return true;
    }
    case DB_FT_TIME: {
      if ((text.size() != 6 && text.size() != 8) || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
      auto part = [&](size_t at) { return static_cast<uint16_t>(std::atoi(text.substr(at, 2).c_str())); };
      const uint32_t t = exprconv::TimeFromParts(part(0), part(2), part(4), text.size() == 8 ? part(6) : 0);
      if (t == 0xFFFFFFFFu) return false;
      DbSetValueDword(rec, f, t);
      return true;
    }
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
      else if (f.decimals < 0)  // a floating number (the foreign types' numbers)
        std::snprintf(buf, sizeof buf, "%.15g", DbValueNumber(rec, f));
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
    const uint32_t recno = BuiltinTable() ? DbValueRecno(rec) : 0;
    int16_t rc = DbReadMemo(h, recno, field, ref, &size, buf.data(), &got, 0, 0);
    if (rc != 0) return rc;
    // dBASE tables answer the value's size in size and the bytes delivered in got (0 when
    // the buffer is too small); text tables the bytes delivered in size (0 when too small)
    // and the text's size in got.
    const bool dbase = BuiltinTable();
    const bool delivered = dbase ? got != 0 || size == 0 : size != 0 || got == 0;
    if (delivered) {
      *text = WinAnsiToUtf8(std::string(buf.data(), got ? got - 1 : 0));
      return 0;
    }
    const uint32_t need = dbase ? size : got;
    if (need <= buf.size()) return DB_MEMO_READ;
    buf.resize(need);
  }
}

// Inserts the CSV rows of in (the first names the fields) into the open table and closes it.
int AppendRows(TableHandle* h, std::istream& in) {
  int16_t rc = 0;
  std::vector<std::string> row;
  if (!ReadCsvRow(in, &row)) {
    rc = DbCloseTable(h);
    return rc ? Fail(rc) : 0;
  }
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
  std::vector<HGLOBAL> blocks;  // the long texts of a text table's record
  auto freeBlocks = [&] {
    for (HGLOBAL b : blocks) GlobalFree(b);
    blocks.clear();
  };
  auto fail = [&](int16_t code) {
    freeBlocks();
    DbCloseTable(h);
    return Fail(code);
  };
  const bool textTable = g_type.id == 4 || g_type.id == 13;
  while (ReadCsvRow(in, &row)) {
    ++line;
    if (row.size() == 1 && row[0].empty()) continue;
    std::fill(rec.begin(), rec.end(), 0);
    for (uint16_t i = 0; i < h->fieldCount; ++i) DbSetValueNull(rec.data(), h->fields[i]);
    for (size_t c = 0; c < row.size() && c < map.size(); ++c) {
      if (!PutValue(h->fields[map[c]], row[c], rec.data(), textTable ? &blocks : nullptr)) {
        std::fprintf(stderr, "dbtool: line %d: bad value for %s\n", line, h->fields[map[c]].name);
        freeBlocks();
        DbCloseTable(h);
        return 1;
      }
    }
    rc = DbInsertRecord(h, rec.data());
    freeBlocks();
    if (rc != 0) return fail(rc);
    if (g_type.id != 0) continue;  // only dBASE tables keep memo texts apart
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

int Append(const char* path) {
  TableHandle* h = nullptr;
  const int16_t rc = OpenTable(path, &h);
  return rc ? Fail(rc) : AppendRows(h, std::cin);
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
  if (BuiltinTable()) {
    rc = DbRecordCount(h, &n, 0);
  } else {
    // The foreign types keep no count: their records are read.
    std::vector<uint8_t> buf(static_cast<size_t>(h->valueRecordSize ? h->valueRecordSize : 1) * 100);
    for (bool first = true; rc == 0; first = false) {
      uint16_t count = 100;
      rc = first ? DbReadFirst(h, 0, &count, buf.data()) : DbReadNext(h, 0, nullptr, 0, &count, buf.data());
      n += rc == 0 ? count : 0;
      if (count < 100) break;
    }
  }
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
  const char* why = nullptr;
  if (!ParseOptions(argc, argv, &why)) return Usage(why);
  if (g_opt.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::vector<std::string>& a = g_opt.args;
  if (a.size() < 2) return Usage("missing command or path");
  const std::string& cmd = a[0];
  const char* path = a[1].c_str();
  // Nobody answers a question here: the options do (see AnswerSheetQuestion).
  setenv("BRISLE_HEADLESS", "1", 1);
  WinReloadSettings();
  DbToolRegisterProgram();
  CategoryRecord* registry = nullptr;
  uint16_t types = 0;
  int16_t rc = DbLayerInit(nullptr, &registry, &types);
  if (rc != 0) return Fail(rc);
  if (!ResolveType(registry, types, a[1])) {
    DbLayerExit();
    return Usage("unknown table type");
  }
  DbUseTerminalPasswordPrompt();  // a protected table asks on the terminal
  DbUseTerminalLoginPrompt();     // so does a stored query without its password
  const bool dbase = g_type.id == 0;
  int status;
  if (cmd == "create")
    status = Create();
  else if (cmd == "append" && a.size() == 2)
    status = Append(path);
  else if (cmd == "dump" && a.size() == 2 && !g_opt.tag.empty() && dbase && !g_opt.deleted)
    status = DumpByTag(path, g_opt.tag.c_str());
  else if (cmd == "dump" && a.size() == 2 && g_opt.tag.empty() && (dbase || !g_opt.deleted))
    status = Dump(path, g_opt.deleted);
  else if (cmd == "index" && a.size() == 4 && dbase)
    status = Index(path, a[2].c_str(), a[3].c_str());
  else if (cmd == "search" && a.size() == 4 && dbase)
    status = Search(path, a[2].c_str(), a[3].c_str());
  else if (cmd == "count" && a.size() == 2)
    status = Count(path);
  else if (cmd == "compact" && a.size() == 2 && dbase)
    status = Compact(path);
  else if (cmd == "delete" && a.size() == 3 && dbase)
    status = Delete(path, a[2].c_str());
  else
    status = Usage("unknown command or arguments");
  DbLayerExit();
  return status;
}
