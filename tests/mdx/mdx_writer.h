// A test-only .MDX writer that shares nothing with platform/mdx: it lays out, byte by
// byte, a file whose tags each hold one root leaf of sorted keys, so that the engine's
// reader is tried on files it did not write itself.
//
// What it writes: the file header (page 0) and tag table (from offset 544), then for tag i
// a tag header block at page 4 + 4i and its root leaf at page 6 + 4i, in 1024-byte blocks.
// Keys are stored as the format has them: character keys blank-padded, numeric keys as
// 12 bytes of BCD, dates as the little-endian double of the Julian day number.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mdxwriter {

// One (key, record number) pair; order is the value that numeric and date keys sort by.
struct Entry {
  std::string key;
  double order = 0;
  uint32_t recno = 0;
};

struct TagDef {
  std::string name;
  std::string expression;
  std::string filter;  // empty without a FOR condition
  char type = 'C';     // 'C', 'N' or 'D'
  uint16_t keyLength = 0;
  bool unique = false;
  bool descending = false;
  std::vector<Entry> entries;  // any order; Write sorts them
};

inline Entry CharEntry(std::string_view text, size_t length, uint32_t recno) {
  std::string k(text.substr(0, std::min(text.size(), length)));
  k.resize(length, ' ');
  return {k, 0, recno};
}

// A numeric key from its decimal text ("-12.50", "  3", ""): byte 0 is 0x34 plus the
// position of the decimal point after the first significant digit, byte 1 the count of
// significant digits times 4 with 0x80 for a negative number, then the digits two to a
// byte, high nibble first.
inline Entry NumberEntry(std::string_view text, uint32_t recno) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.erase(0, 1);
  size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
  std::string digits = whole + fraction;
  int point = static_cast<int>(whole.size());
  while (!digits.empty() && digits[0] == '0') digits.erase(0, 1), --point;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  std::string k(12, '\0');
  k[0] = 0x34;
  k[1] = 0x04;
  if (!digits.empty()) {
    k[0] = static_cast<char>(0x34 + point);
    k[1] = static_cast<char>((digits.size() << 2) | (negative ? 0x80 : 0));
    for (size_t i = 0; i < digits.size() && i < 20; ++i)
      k[2 + i / 2] = static_cast<char>(k[2 + i / 2] | (digits[i] - '0') << (i % 2 ? 0 : 4));
  }
  return {k, std::atof(std::string(text).c_str()), recno};
}

// A date key from YYYYMMDD; a blank date is 0.
inline Entry DateEntry(std::string_view yyyymmdd, uint32_t recno) {
  double jd = 0;
  if (yyyymmdd.size() == 8 && std::isdigit(static_cast<unsigned char>(yyyymmdd[0]))) {
    int y = std::atoi(std::string(yyyymmdd.substr(0, 4)).c_str());
    int m = std::atoi(std::string(yyyymmdd.substr(4, 2)).c_str());
    int d = std::atoi(std::string(yyyymmdd.substr(6, 2)).c_str());
    int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    jd = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  }
  std::string k(8, '\0');
  std::memcpy(k.data(), &jd, 8);  // the host is little-endian, as the file is
  return {k, jd, recno};
}

// Sorts a tag's entries into leaf order: by key (reversed when descending), equal keys by
// record number; a unique tag keeps the first record of each key.
inline void Sort(TagDef& t) {
  auto cmp = [&](const Entry& a, const Entry& b) {
    if (t.type == 'C') {
      int c = std::memcmp(a.key.data(), b.key.data(), t.keyLength);
      return c < 0 ? -1 : c > 0;
    }
    return a.order < b.order ? -1 : a.order > b.order ? 1 : 0;
  };
  std::sort(t.entries.begin(), t.entries.end(), [&](const Entry& a, const Entry& b) {
    int c = cmp(a, b);
    if (t.descending) c = -c;
    return c != 0 ? c < 0 : a.recno < b.recno;
  });
  if (t.unique)
    t.entries.erase(std::unique(t.entries.begin(), t.entries.end(),
                                [&](const Entry& a, const Entry& b) { return cmp(a, b) == 0; }),
                    t.entries.end());
}

inline void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Writes the file; false when a tag's keys do not fit one leaf or the file cannot be made.
// The tags' entries are left sorted as they were written.
inline bool Write(const std::string& path, std::string_view dataName, std::vector<TagDef>& tags) {
  constexpr uint32_t kPage = 512, kBlock = 1024;
  if (tags.empty() || tags.size() > 47) return false;
  uint32_t pages = 4 + 4 * static_cast<uint32_t>(tags.size());
  std::vector<uint8_t> f(pages * kPage, 0);
  f[0] = 2;
  f[1] = 126, f[2] = 12, f[3] = 21;  // created 21 Dec 2026
  std::memcpy(&f[4], dataName.data(), std::min<size_t>(dataName.size(), 15));
  Put16(&f[20], kBlock / kPage);
  Put16(&f[22], kBlock);
  f[24] = 1;   // the table's production index
  f[25] = 48;  // tag table entries
  f[26] = 32;  // entry length
  Put16(&f[28], static_cast<uint32_t>(tags.size()));
  Put32(&f[32], pages);
  Put32(&f[36], 0);  // no free blocks
  f[44] = 126, f[45] = 12, f[46] = 21;
  for (size_t i = 0; i < tags.size(); ++i) {
    TagDef& t = tags[i];
    Sort(t);
    uint32_t header = 4 + 4 * static_cast<uint32_t>(i), root = header + 2;
    uint32_t item = (t.keyLength + 4 + 3) & ~3u, maxKeys = (kBlock - 12) / item;
    if (t.entries.size() > maxKeys || t.name.size() > 10 || t.expression.size() >= 220 ||
        t.filter.size() >= 220)
      return false;
    uint8_t* e = &f[544 + 32 * i];
    Put32(e, header);
    for (size_t c = 0; c < t.name.size(); ++c)
      e[4 + c] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(t.name[c])));
    e[15] = t.expression.find_first_of("(+-") == std::string::npos ? 0x10 : 0;
    e[19] = 2;
    e[20] = static_cast<uint8_t>(t.type);
    uint8_t* h = &f[header * kPage];
    Put32(h, root);
    h[8] = (t.descending ? 0x08 : 0) | (t.unique ? 0x40 : 0);
    h[9] = static_cast<uint8_t>(t.type);
    Put16(h + 12, t.keyLength);
    Put16(h + 14, maxKeys);
    Put16(h + 18, item);
    h[23] = t.unique ? 0x40 : 0;
    std::memcpy(h + 24, t.expression.data(), t.expression.size());
    if (!t.filter.empty()) {
      h[246] = 1;
      std::memcpy(h + 258, t.filter.data(), t.filter.size());
    }
    uint8_t* leaf = &f[root * kPage];
    Put32(leaf, static_cast<uint32_t>(t.entries.size()));
    for (size_t j = 0; j < t.entries.size(); ++j) {
      uint8_t* p = leaf + 8 + j * item;
      Put32(p, t.entries[j].recno);
      std::memcpy(p + 4, t.entries[j].key.data(), t.keyLength);
    }
    // The pointer after the last entry stays 0: the node is a leaf.
  }
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  bool ok = std::fwrite(f.data(), 1, f.size(), fp) == f.size();
  return std::fclose(fp) == 0 && ok;
}

}  // namespace mdxwriter
