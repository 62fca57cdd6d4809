// Find first and next (4Eh, 4Fh): DOS wildcards over the 8.3 names of a directory.
//
// A pattern's last component is matched in the 11-character form that DOS itself uses:
// the name padded with blanks to 8 characters, the extension to 3; in the pattern a '*'
// fills the rest of its part with '?', and '?' matches any character, the padding too.
// So "DB*.DLL" is "DB??????DLL", "*.*" is eleven '?', and "*" is "????????" and three
// blanks (names without an extension only).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "dos/dos.h"
#include "internal.h"
#include "win/text.h"

namespace {

using FindRecord = std::array<uint8_t, DOS_FIND_RECORD>;

struct Search {
  std::vector<FindRecord> matches;
  size_t next = 0;
};

constexpr size_t kMaxSearches = 16;

// Open searches by the address of the caller's record, oldest first in order.
struct Searches {
  std::mutex mutex;
  std::map<const uint8_t*, Search> byRecord;
  std::deque<const uint8_t*> order;

  void Drop(const uint8_t* record) {
    byRecord.erase(record);
    order.erase(std::remove(order.begin(), order.end(), record), order.end());
  }
};

Searches& TheSearches() {
  static Searches searches;
  return searches;
}

// The 11-character form of a pattern (ANSI text).
void ExpandPattern(const std::string& pattern, char out[11]) {
  std::memset(out, ' ', 11);
  size_t i = 0;
  for (int k = 0; k < 8 && i < pattern.size() && pattern[i] != '.'; ++i) {
    if (pattern[i] == '*') {
      std::memset(out + k, '?', 8 - k);
      break;
    }
    out[k++] = pattern[i];
  }
  size_t dot = pattern.find('.', i);
  if (dot == std::string::npos) return;
  i = dot + 1;
  for (int k = 0; k < 3 && i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      std::memset(out + 8 + k, '?', 3 - k);
      break;
    }
    out[8 + k++] = pattern[i];
  }
}

// The 11-character form of a name (ANSI text), or false when it is not an 8.3 name.
bool ExpandName(const std::string& name, char out[11]) {
  if (name.empty() || name.size() > 12 || name[0] == '.') return false;
  size_t dot = name.find('.');
  size_t baseLen = dot == std::string::npos ? name.size() : dot;
  size_t extLen = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (baseLen > 8 || extLen > 3 || (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos))
    return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr)
      return false;
  std::memset(out, ' ', 11);
  std::memcpy(out, name.data(), baseLen);
  if (extLen) std::memcpy(out + 8, name.data() + dot + 1, extLen);
  return true;
}

bool Matches(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && WinUpperChar(pattern[i]) != WinUpperChar(name[i])) return false;
  return true;
}

void PutWord(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

struct Match {
  std::string key;  // upper-cased ANSI name, for the order
  FindRecord record;
};

// Collects the matches of a search; 0, 3 or 5.
uint16_t Collect(const std::string& pattern, uint16_t attributes, std::vector<Match>* out) {
  std::string dir, name;
  DosSplitPath(pattern, &dir, &name);
  std::string host = DosHostPath(dir.empty() ? "." : dir.c_str());
  DIR* d = ::opendir(host.c_str());
  if (d == nullptr) {
    uint16_t code = DosCodeForErrno(errno);
    return code == DOSERR_NOT_FOUND ? static_cast<uint16_t>(DOSERR_PATH_NOT_FOUND) : code;
  }
  // Only a search for volume labels alone is one; there are none.
  if (name.empty() || attributes == DOS_ATTR_VOLUME) {
    ::closedir(d);
    return 0;
  }
  char want[11];
  ExpandPattern(DosOemToAnsi(name), want);
  while (dirent* e = ::readdir(d)) {
    std::string oem;
    char form[11];
    if (!DosOemName(e->d_name, &oem)) continue;
    std::string ansi = DosOemToAnsi(oem);
    if (!ExpandName(ansi, form) || !Matches(want, form)) continue;
    struct stat st;
    std::string full = host == "/" ? "/" + std::string(e->d_name) : host + "/" + e->d_name;
    if (::stat(full.c_str(), &st) != 0) continue;
    uint8_t attr;
    if (S_ISDIR(st.st_mode)) {
      if (!(attributes & DOS_ATTR_DIRECTORY)) continue;
      attr = DOS_ATTR_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
      attr = DOS_ATTR_ARCHIVE;
    } else {
      continue;
    }
    if (!(st.st_mode & S_IWUSR)) attr |= DOS_ATTR_READONLY;
    Match m;
    m.record.fill(0);
    m.record[DOS_FIND_ATTR] = attr;
    uint16_t time, date;
    DosPackTime(st.st_mtime, &time, &date);
    PutWord(&m.record[DOS_FIND_TIME], time);
    PutWord(&m.record[DOS_FIND_DATE], date);
    uint32_t size = S_ISDIR(st.st_mode) ? 0
                    : st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu
                                                : static_cast<uint32_t>(st.st_size);
    PutWord(&m.record[DOS_FIND_SIZE], static_cast<uint16_t>(size));
    PutWord(&m.record[DOS_FIND_SIZE + 2], static_cast<uint16_t>(size >> 16));
    std::memcpy(&m.record[DOS_FIND_NAME], oem.data(), oem.size());
    m.key = ansi;
    AnsiUpperBuff(m.key.data(), static_cast<UINT>(m.key.size()));
    out->push_back(std::move(m));
  }
  ::closedir(d);
  std::sort(out->begin(), out->end(), [](const Match& a, const Match& b) { return a.key < b.key; });
  return 0;
}

}  // namespace

uint16_t Int21FindFirst(const char* pattern, uint16_t attributes, uint8_t* record) {
  std::vector<Match> found;
  uint16_t result = Collect(pattern ? pattern : "", attributes, &found);
  Searches& s = TheSearches();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.Drop(record);
  if (result != 0) return DosFail(result);
  if (found.empty()) return DosFail(DOSERR_NO_MORE_FILES);
  std::memcpy(record, found[0].record.data(), DOS_FIND_RECORD);
  if (found.size() == 1) return 0;
  if (s.order.size() == kMaxSearches) s.Drop(s.order.front());
  Search& search = s.byRecord[record];
  for (size_t i = 1; i < found.size(); ++i) search.matches.push_back(found[i].record);
  s.order.push_back(record);
  return 0;
}

uint16_t Int21FindNext(uint8_t* record) {
  Searches& s = TheSearches();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.byRecord.find(record);
  if (it == s.byRecord.end()) return DosFail(DOSERR_NO_MORE_FILES);
  Search& search = it->second;
  std::memcpy(record, search.matches[search.next].data(), DOS_FIND_RECORD);
  if (++search.next == search.matches.size()) s.Drop(record);
  return 0;
}
