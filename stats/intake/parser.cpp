/*
 * Turns lines of an attachment into values of a record item. ReadLine finds the end of the line,
 * asking the parser's chunk source for more text when none is in the buffer, and looks the name up
 * in the table that MakeStatRecordFields chose; Decode then writes the value through the row's
 * dest function. Errors have two grades. A value out of range sets the parser's m_skip and reading
 * goes on with the next line, while a malformed line or a pair without its separator gives
 * nullptr, which ends the attachment. Record-begin and record-end values go to the reader's
 * m_recordType, not to the item.
 */
#include "stats/intake/parser.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "stats/items/callitem.h"
#include "stats/items/localtime.h"
#include "win/text.h"

// Returns the address of the member a row fills, in the item.
typedef void* (*StatFieldDest)(CStatItem* item);

// type and dest must agree, and the compiler cannot check it: Decode casts the untyped address by
// type alone. A row of type 7 must lead to a DWORD, type 8 to a STATTIME and type 9 to a CString,
// or the store overwrites neighbouring members.
struct StatFieldRow {
  const char* name;  // empty: end of the table
  WORD type;
  StatFieldDest dest;
};

namespace {

template <class I, class T, T I::*M>
void* Dest(CStatItem* item) {
  return &(static_cast<I*>(item)->*M);
}

#define F(I, m) (&Dest<I, decltype(I::m), &I::m>)

constexpr int kChunkMinimum = 500;
constexpr int kNameMax = 20;
constexpr size_t kNumberText = 63;  // numbers are decoded from at most this much text

const StatFieldRow kBeforeRows[] = {{"rcdbeg", kFieldRecordBegin, nullptr}, {"", 0, nullptr}};
const StatFieldRow kUnknownRows[] = {{"rcdend", kFieldRecordEnd, nullptr}, {"", 0, nullptr}};

// The bare numbers in this and the following tables are StatFieldType values. A row of type 0
// names a field that is known but not kept; without the row each such line would be logged as
// unrecognized. Rows may stand in any order, as the lookup goes through them from the top to the
// empty name.
const StatFieldRow kQueueRows[] = {
    {"lastconn", 8, F(CQueueItem, m_lastconn)}, {"list", 0, nullptr},
    {"local", 9, F(CQueueItem, m_local)},       {"opdate", 8, F(CQueueItem, m_opdate)},
    {"prog", 0, nullptr},                       {"quedate", 8, F(CQueueItem, m_quedate)},
    {"quemsgs", 4, F(CQueueItem, m_quemsgs)},   {"queurgmsgs", 4, F(CQueueItem, m_queurgmsgs)},
    {"quelowmsgs", 4, F(CQueueItem, m_quelowmsgs)}, {"remote", 9, F(CQueueItem, m_remote)},
    {"rcdend", 2, nullptr},                     {"", 0, nullptr}};

const StatFieldRow kPORows[] = {
    {"adminname", 9, F(CPOItem, m_adminname)}, {"adminpo", 9, F(CPOItem, m_adminpo)},
    {"dirhsize", 7, F(CPOItem, m_dirhsize)},   {"dirents", 7, F(CPOItem, m_dirents)},
    {"frspctbl", 7, F(CPOItem, m_frspctbl)},   {"recldate", 8, F(CPOItem, m_recldate)},
    {"list", 3, F(CPOItem, m_list)},           {"local", 9, F(CPOItem, m_local)},
    {"locmbalwd", 7, F(CPOItem, m_locmbalwd)}, {"locmbused", 7, F(CPOItem, m_locmbused)},
    {"maxmsgno", 7, F(CPOItem, m_maxmsgno)},   {"msghsize", 7, F(CPOItem, m_msghsize)},
    {"nftlogdate", 8, F(CPOItem, m_nftlogdate)}, {"nftlogsize", 7, F(CPOItem, m_nftlogsize)},
    {"opdate", 8, F(CPOItem, m_opdate)},       {"prog", 0, nullptr},
    {"rcdend", 2, nullptr},                    {"remote", 9, F(CPOItem, m_remote)},
    {"strdmsgs", 4, F(CPOItem, m_strdmsgs)},   {"unusedspc", 7, F(CPOItem, m_unusedspc)},
    {"", 0, nullptr}};

const StatFieldRow kKYVRows[] = {
    {"attfile", 0, nullptr},                     {"destname", 9, F(CKYVItem, m_destname)},
    {"destpo", 9, F(CKYVItem, m_destpo)},        {"duplnames", 5, F(CKYVItem, m_duplnames)},
    {"list", 0, nullptr},                        {"msgdate", 8, F(CKYVItem, m_msgdate)},
    {"msgid", 11, F(CKYVItem, m_msgid)},         {"msgsubj", 9, F(CKYVItem, m_msgsubj)},
    {"objadd", 7, F(CKYVItem, m_objadd)},        {"objchg", 7, F(CKYVItem, m_objchg)},
    {"objdel", 7, F(CKYVItem, m_objdel)},        {"objdis", 7, F(CKYVItem, m_objdis)},
    {"objperm", 10, F(CKYVItem, m_objperm)},     {"objtype", 10, F(CKYVItem, m_objtype)},
    {"objunchg", 7, F(CKYVItem, m_objunchg)},    {"opalert", 10, F(CKYVItem, m_opalert)},
    {"opcomp", 7, F(CKYVItem, m_opcomp)},        {"opdate", 8, F(CKYVItem, m_opdate)},
    {"operror", 10, F(CKYVItem, m_operror)},     {"optotal", 7, F(CKYVItem, m_optotal)},
    {"optype", 10, F(CKYVItem, m_optype)},       {"origin", 10, F(CKYVItem, m_origin)},
    {"prog", 0, nullptr},                        {"rcdend", 2, nullptr},
    {"srcname", 9, F(CKYVItem, m_srcname)},      {"srcpo", 9, F(CKYVItem, m_srcpo)},
    {"", 0, nullptr}};

const StatFieldRow kConnRows[] = {
    {"connerror", 5, F(CConnItem, m_connerror)},   {"conntype", 5, F(CConnItem, m_conntype)},
    {"datarate", 5, F(CConnItem, m_datarate)},     {"datatype", 5, F(CConnItem, m_datatype)},
    {"list", 3, F(CConnItem, m_list)},             {"local", 9, F(CConnItem, m_local)},
    {"nakrecv", 7, F(CConnItem, m_nakrecv)},       {"naksent", 7, F(CConnItem, m_naksent)},
    {"opcomp", 7, F(CConnItem, m_opcomp)},         {"opdate", 8, F(CConnItem, m_opdate)},
    {"oporig", 5, F(CConnItem, m_oporig)},         {"pktretr", 7, F(CConnItem, m_pktretr)},
    {"pktsize", 5, F(CConnItem, m_pktsize)},       {"priority", 5, F(CConnItem, m_priority)},
    {"prog", 0, nullptr},                          {"protocol", 5, F(CConnItem, m_protocol)},
    {"rcdend", 2, nullptr},                        {"rcvkyvmsgs", 4, F(CConnItem, m_rcvkyvmsgs)},
    {"rcvalert", 10, F(CConnItem, m_rcvalert)},    {"rcvbbmsgs", 4, F(CConnItem, m_rcvbbmsgs)},
    {"rcvlowmsgs", 4, F(CConnItem, m_rcvlowmsgs)}, {"rcvmsgs", 4, F(CConnItem, m_rcvmsgs)},
    {"rcvurgmsgs", 4, F(CConnItem, m_rcvurgmsgs)}, {"remaddr", 9, F(CConnItem, m_remaddr)},
    {"remote", 9, F(CConnItem, m_remote)},         {"remstatus", 5, F(CConnItem, m_remstatus)},
    {"sndkyvmsgs", 4, F(CConnItem, m_sndkyvmsgs)}, {"sndalert", 10, F(CConnItem, m_sndalert)},
    {"sndbbmsgs", 4, F(CConnItem, m_sndbbmsgs)},   {"sndlowmsgs", 4, F(CConnItem, m_sndlowmsgs)},
    {"sndmsgs", 4, F(CConnItem, m_sndmsgs)},       {"sndurgmsgs", 4, F(CConnItem, m_sndurgmsgs)},
    {"transport", 5, F(CConnItem, m_transport)},   {"urcverror", 10, F(CConnItem, m_urcverror)},
    {"urcvmsgs", 4, F(CConnItem, m_urcvmsgs)},     {"usnderror", 10, F(CConnItem, m_usnderror)},
    {"usndmsgs", 4, F(CConnItem, m_usndmsgs)},     {"", 0, nullptr}};

// Here date and time are type 9 and stay text as sent; only opdate is decoded to a time.
const StatFieldRow kCallRows[] = {
    {"con", 9, F(CCallItem, m_con)},     {"date", 9, F(CCallItem, m_date)},
    {"days", 9, F(CCallItem, m_days)},   {"exch", 9, F(CCallItem, m_exch)},
    {"hours", 9, F(CCallItem, m_hours)}, {"local", 9, F(CCallItem, m_local)},
    {"lst", 5, F(CCallItem, m_lst)},     {"min", 6, F(CCallItem, m_min)},
    {"opdate", 8, F(CCallItem, m_opdate)}, {"pri", 9, F(CCallItem, m_pri)},
    {"prog", 0, nullptr},                {"rcdend", 2, nullptr},
    {"size", 9, F(CCallItem, m_size)},   {"time", 9, F(CCallItem, m_time)},
    {"weeks", 9, F(CCallItem, m_weeks)}, {"", 0, nullptr}};

#undef F

void Log(LPCSTR text) { StatItemWarning(text); }

// The value text up to the first CR or LF of the line.
size_t ValueLength(LPCSTR value, LPCSTR eol) {
  LPCSTR p = value;
  while (p < eol && *p != '\r') ++p;
  return static_cast<size_t>(p - value);
}

// A zero-terminated copy of (the start of) a value, so that no conversion reads past
// the line.
struct NumberText {
  char text[kNumberText + 1];
  // value must not lie behind eol. The C conversions skip leading white space, line ends included,
  // so without this copy an empty value could run on into the following line.
  NumberText(LPCSTR value, LPCSTR eol) {
    size_t n = static_cast<size_t>(eol - value);
    if (n > kNumberText) n = kNumberText;
    memcpy(text, value, n);
    text[n] = '\0';
  }
};

BOOL DecodeDate(const char* text, STATTIME* out) {
  int y, mo, d, h, mi, s, extra;
  int n;
  // Twelve digits and the end, as every sender writes it, are six pairs: read here as the
  // conversion below reads them (a line's date is decoded for most records).
  bool plain = true;
  // Stops at the first byte that is no digit, the terminator included, so a short text is not read
  // past its end.
  for (int i = 0; plain && i < 12; ++i) plain = text[i] >= '0' && text[i] <= '9';
  if (plain && text[12] == '\0') {
    int* parts[6] = {&y, &mo, &d, &h, &mi, &s};
    for (int i = 0; i < 6; ++i) *parts[i] = (text[2 * i] - '0') * 10 + (text[2 * i + 1] - '0');
    n = 6;
  } else {
    // A value with a CR before the LF comes this way, since the CR is still in the text. The
    // seventh conversion is there to fail: if more digits follow the twelve, n becomes 7 and the
    // date is refused.
    n = sscanf(text, "%2d%2d%2d%2d%2d%2d%2d", &y, &mo, &d, &h, &mi, &s, &extra);
  }
  // Twelve zeros are a valid way to say no date: 0 is stored and the record is kept.
  if (n == 6 && y == 0 && mo == 0 && d == 0 && h == 0 && mi == 0 && s == 0) {
    *out = 0;
    return TRUE;
  }
  // n is tested first because with fewer than six conversions some of the parts were never set.
  // Years 70 to 99 are taken as 1970 to 1999 and 00 to 38 as 2000 to 2038; 39 to 69 are refused.
  if (n != 6 || !((y >= 70 && y <= 99) || (y >= 0 && y <= 38)) || mo < 1 || mo > 12 ||
      d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
    *out = 0;
    return FALSE;
  }
  // Times are kept to the minute, rounded by the seconds. 991231235945 is first made into
  // 1999-12-31 23:59 and then, as 45 is at least 30, moved on by 60 seconds to midnight of
  // 2000-01-01.
  time_t t = StatMakeLocalTime((y >= 70 ? y : y + 100) + 1900, mo, d, h, mi, 0);
  if (s >= 30) t += 60;
  *out = static_cast<STATTIME>(t);
  return TRUE;
}

// Decodes a value into the member dest (or the reader's record type for types 1 and 2).
// FALSE: the attachment is to be abandoned.
BOOL Decode(CStatRecordFields* reader, const StatFieldRow& row, LPCSTR value, LPCSTR eol,
            CStatParser* parser) {
  CStatItem* item = parser->m_item;
  WORD type = row.type;
  if (type > kFieldUnsignedHex || type == kFieldIgnored) return TRUE;
  // With no open item, or a row without a member, the line counts as read and its value is
  // dropped.
  if (type != kFieldRecordBegin && type != kFieldRecordEnd && (!item || !row.dest)) return TRUE;
  void* dest = (type == kFieldRecordBegin || type == kFieldRecordEnd) ? nullptr : row.dest(item);
  switch (type) {
    case kFieldString: {
      size_t n = ValueLength(value, eol);
      CString raw(value, static_cast<int>(n));
      CString& s = *static_cast<CString*>(dest);
      LPSTR buf = s.GetBufferSetLength(static_cast<int>(n));
      // The conversion maps byte for byte, so the n bytes fill exactly the buffer set up for them.
      OemToAnsiBuff(raw, buf, static_cast<UINT>(n));
      s.ReleaseBuffer(static_cast<int>(n));
      return TRUE;
    }
    case kFieldRouterId: {
      RouterListId& id = *static_cast<RouterListId*>(dest);
      // The search ends at eol, so a dot on a later line is not taken for this one's. 12.34 gives
      // list 12 and sublist 34.
      const char* dot = static_cast<const char*>(memchr(value, '.', static_cast<size_t>(eol - value)));
      NumberText first(value, dot ? dot : eol);
      long a = strtol(first.text, nullptr, 10);
      if (!dot) {
        id.list = static_cast<WORD>(a);
        id.sublist = 0;
        Log("Parser: Invalid Router ID value while parsing");
        return FALSE;
      }
      NumberText second(dot + 1, eol);
      long b = strtol(second.text, nullptr, 10);
      // Both parts must be 0 to 99. Out of that range the id is reset and only this record is kept
      // out, unlike the missing dot above, which abandons the attachment.
      if (a < 0 || a > 99 || b < 0 || b > 99) {
        id = RouterListId();
        Log("Parser: Invalid Router ID value -- record skipped");
        parser->m_skip = TRUE;
      } else {
        id.list = static_cast<WORD>(a);
        id.sublist = static_cast<WORD>(b);
      }
      return TRUE;
    }
    case kFieldCountSize: {
      StatCount& c = *static_cast<StatCount*>(dest);
      const char* comma = static_cast<const char*>(memchr(value, ',', static_cast<size_t>(eol - value)));
      NumberText first(value, comma ? comma : eol);
      double count = strtod(first.text, nullptr);
      if (!comma) {
        c.msgs = (count >= 0 && count <= 9999999) ? static_cast<DWORD>(count) : 0;
        c.bytes = 0;
        Log("Parser: Invalid count/size value while parsing -- message skipped");
        return FALSE;
      }
      NumberText second(comma + 1, eol);
      double size = strtod(second.text, nullptr);
      // Written as a negated range so that a NaN, which strtod can return and which fails every
      // comparison, is refused as well. The same form guards the other floating-point checks
      // below. A good value such as 12,3456 gives 12 messages and 3456 bytes.
      if (!(count >= 0 && count <= 9999999)) {
        c = StatCount();
        Log("Parser: Invalid count/size value -- record skipped");
        parser->m_skip = TRUE;
      } else if (!(size >= 0 && size <= 2147483647.0)) {
        c = StatCount();
        Log("Parser: count too big -- record skipped");
        parser->m_skip = TRUE;
      } else {
        c.msgs = static_cast<DWORD>(count);
        c.bytes = static_cast<DWORD>(size);
      }
      return TRUE;
    }
    case kFieldDate: {
      NumberText t(value, eol);
      if (!DecodeDate(t.text, static_cast<STATTIME*>(dest))) {
        Log("Parser: Invalid date value while parsing -- record skipped");
        parser->m_skip = TRUE;
      }
      return TRUE;
    }
    case kFieldSignedHex:
    case kFieldUnsignedHex: {
      NumberText t(value, eol);
      long long v = strtoll(t.text, nullptr, 16);
      DWORD& d = *static_cast<DWORD*>(dest);
      BOOL bad;
      if (type == kFieldSignedHex) {
        // Clamping makes the two limits the mark of an overflow, so a value exactly at a limit is
        // refused too. A negative number is stored as its 32-bit pattern: -10 is minus 16 and
        // becomes FFFFFFF0.
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        bad = v == INT32_MAX || v == INT32_MIN;
      } else {
        unsigned long long u = strtoull(t.text, nullptr, 16);
        if (u > 0xFFFFFFFFull) u = 0xFFFFFFFFull;
        v = static_cast<long long>(u);
        // FFFFFFFF is both a legal value and what larger ones are clamped to, so the length
        // decides: eight digits FFFFFFFF are kept, while 100000000 has nine and is refused.
        bad = u == 0xFFFFFFFFull && ValueLength(value, eol) > 8;
      }
      if (bad) {
        d = 0;
        Log("Parser: hex number too big -- record skipped");
        parser->m_skip = TRUE;
      } else {
        d = static_cast<DWORD>(v);
      }
      return TRUE;
    }
    default:
      break;
  }
  // The decimal types, read as floating point and range-checked before the fraction is cut.
  NumberText t(value, eol);
  double v = strtod(t.text, nullptr);
  switch (type) {
    case kFieldSmall: {
      BYTE& b = *static_cast<BYTE*>(dest);
      if (!(v >= -127 && v <= 255)) {
        b = 0;
        Log("Parser: Small number too big -- record skipped");
        parser->m_skip = TRUE;
      } else {
        // 255 stands in for what does not fit but is tolerated: -1 is stored as 255, as is 255
        // itself, while 256 keeps the record out.
        b = (v >= 0 && v < 255) ? static_cast<BYTE>(v) : 255;
      }
      break;
    }
    case kFieldBig: {
      DWORD& d = *static_cast<DWORD*>(dest);
      if (!(v >= 0 && v <= 2147483647.0)) {
        d = 0;
        Log("Parser: Big number too big -- record skipped");
        parser->m_skip = TRUE;
      } else {
        d = static_cast<DWORD>(v);
      }
      break;
    }
    default: {  // medium, record begin and record end
      // Only record-begin and record-end rows come here without a dest; their number goes to the
      // reader, where it outlives the line.
      WORD& w = dest ? *static_cast<WORD*>(dest) : reader->m_recordType;
      if (!(v >= 0 && v <= 65535)) {
        w = 0;
        Log("Parser: Medium number too big -- record skipped");
        parser->m_skip = TRUE;
      } else {
        w = static_cast<WORD>(v);
      }
      break;
    }
  }
  return TRUE;
}

}  // namespace

CString EscapeControlChars(LPCSTR text) {
  CString shown;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 32 || *p == 127) {
      // Room for the backslash, the x, two digits and the terminator: a LF becomes \x0A. Bytes
      // from 128 up are copied unchanged.
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", *p);
      shown += hex;
    } else {
      shown += static_cast<char>(*p);
    }
  }
  return shown;
}

LPCSTR CStatRecordFields::ReadLine(LPCSTR pos, CStatParser* parser) {
  m_parser = parser;
  parser->m_noData = FALSE;
  if (!pos) return nullptr;
  LPCSTR eol = strchr(pos, '\n');
  if (!eol) {
    // The refill may move the text, so pos is replaced by the returned address and older pointers
    // into the buffer must not be used after it.
    pos = parser->m_attachment ? parser->m_attachment->ReadChunk(pos, kChunkMinimum) : nullptr;
    if (!pos || *pos == '\0') {
      // Tells the plain end of the data, an empty text, from having no buffer at all; both answer
      // nullptr.
      parser->m_noData = pos != nullptr;
      return nullptr;
    }
    eol = strchr(pos, '\n');
    if (!eol) {
      Log("Parser: Incomplete line while parsing");
      return nullptr;
    }
  }
  LPCSTR p = pos;
  while (*p == ' ' || *p == '\t') ++p;
  // The length is tested before the compare, so a short line is never matched against bytes behind
  // its LF.
  if (eol - p < 4 || memcmp(p, "Stat", 4) != 0) {
    Log("Parser: Incorrect data type specification while parsing");
    return nullptr;
  }
  p += 4;
  if (eol - p < 2 || p[0] != ':' || p[1] != ' ') {
    Log("Parser: Incomplete line while parsing");
    return nullptr;
  }
  p += 2;
  if (p >= eol || *p != '/') return nullptr;
  ++p;

  char name[kNameMax + 1];
  int n = 0;
  while (n < kNameMax && p + n < eol && p[n] != '=') {
    // The C locale's lower case: ASCII letters only.
    const char c = p[n];
    name[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    ++n;
  }
  name[n] = '\0';
  if (n == kNameMax && p[n] != '=') Log("Parser: Field name length was too long");
  p += n;
  // Without a "=" the name ran up to the LF and p stays there, so the value is empty and the
  // number types read it as 0.
  if (p < eol) ++p;  // the "="

  // The first letters are compared before strcmp to pass over most rows cheaply.
  const StatFieldRow* row = m_table;
  while (row->name[0] && (row->name[0] != name[0] || strcmp(row->name, name) != 0)) ++row;
  if (!row->name[0]) {
    // Unknown names are logged only while an item is open, so lines ahead of a record or inside
    // one of unknown type pass silently. m_lastType keeps the type of an earlier line in that
    // case.
    if (parser->m_item) Log(CString("Parser: Unrecognized field name: ") + EscapeControlChars(name));
    return eol + 1;
  }
  m_lastType = row->type;
  // A value that only set m_skip still returns TRUE here, so the rest of a bad record is read
  // through and the position stays on line starts.
  if (!Decode(this, *row, p, eol, parser)) return nullptr;
  return eol + 1;
}

// The caller owns the returned reader. The table chosen here must fit the class of the item opened
// for the same recordType, since the tables' casts rely on it. For an unknown type only the
// record-end line is recognized, which lets such a record be read through to its end.
CStatRecordFields* MakeStatRecordFields(int recordType) {
  switch (recordType) {
    case kBeforeRecord: return new CStatRecordFields(kBeforeRows);
    case 10: case 20: case 21: case 30: case 31: case 40: return new CStatRecordFields(kKYVRows);
    case 50: return new CStatRecordFields(kConnRows);
    case 51: return new CStatRecordFields(kPORows);
    case 52: return new CStatRecordFields(kQueueRows);
    case 53: return new CStatRecordFields(kCallRows);
    default: return new CStatRecordFields(kUnknownRows);
  }
}
