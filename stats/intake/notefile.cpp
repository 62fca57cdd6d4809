/*
 * Loads the small text files of the database directory whole, hands them to a caller's parse
 * function and deals with those it refuses. CNoteReader steps through such a text by a position
 * that moves only when a read succeeds, so a failed read leaves it where it was. A refused file
 * loses its name, and its journal entry too when the commit journal keeps one, so the same bad
 * text is not met again on the next read.
 */
#include "stats/intake/notefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/dos.h"
#include "monitor/statuslog.h"
#include "stats/intake/attachment.h"

namespace {

constexpr size_t kNoteMaxSize = 1 << 20;  // far more than any note needs
constexpr size_t kReadSize = 8192;

// Reads the whole file at fd into *bytes, at most limit bytes; 0 or the errno.
int ReadAll(int fd, std::string* bytes, size_t limit) {
  char chunk[kReadSize];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes->append(chunk, static_cast<size_t>(got));
    // Tested after the append, so the text can pass the limit by up to one chunk before the read
    // gives up.
    if (bytes->size() > limit) return EFBIG;
  }
}

}  // namespace

bool CNoteReader::Word(const char* w) { return Text((std::string(w) + ' ').c_str()); }

bool CNoteReader::Text(const char* text) {
  const size_t n = strlen(text);
  if (m_s.compare(m_at, n, text) != 0) return false;
  m_at += n;
  return true;
}

bool CNoteReader::Number(uint64_t* value, int base, char end) {
  size_t n = 0;
  uint64_t v = 0;
  while (m_at + n < m_s.size() && n < 20) {
    const char c = m_s[m_at + n];
    const int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    ++n;
  }
  // The byte end must really be there, so digits that run up to the end of the text are refused.
  // With "12 34", base 10 and a blank as end, the value is 12 and the position moves by 3, past
  // the blank.
  if (n == 0 || m_at + n >= m_s.size() || m_s[m_at + n] != end) return false;
  m_at += n + 1;
  *value = v;
  return true;
}

bool CNoteReader::Bytes(size_t n, CString* out) {
  // The position never passes the end of the text, so the difference cannot wrap, while m_at + n
  // could for a huge n.
  if (n > m_s.size() - m_at) return false;
  *out = CString(m_s.data() + m_at, static_cast<int>(n));
  m_at += n;
  return true;
}

bool CNoteReader::Char(char c) {
  if (m_at >= m_s.size() || m_s[m_at] != c) return false;
  ++m_at;
  return true;
}

bool CNoteReader::Rest(const char* tail) const { return m_s.compare(m_at, std::string::npos, tail) == 0; }

bool CNoteReader::Blanks() const { return m_s.find_first_not_of(' ', m_at) == std::string::npos; }

int ReadDatabaseNote(LPCSTR fileName, LPCSTR asideName, const std::function<bool(const std::string&)>& parse,
                     bool emptyIsNone) {
  std::string path;
  try {
    path = DatabaseHostPath(fileName);
  } catch (CException&) {
    return 0;
  }
  // O_NOFOLLOW makes a symbolic link fail to open. Only ENOENT means that there is no note; other
  // failures go on to the set-aside below.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return 0;
  std::string bytes;
  bool read = false;
  if (fd >= 0) {
    read = ReadAll(fd, &bytes, kNoteMaxSize) == 0;
    close(fd);
  }
  if (read && emptyIsNone && bytes.find_first_not_of(' ') == std::string::npos) {
    // Left emptied by a run that stopped before its processing period ended.
    DeleteDatabaseNote(fileName);
    return 0;
  }
  if (read && parse(bytes)) return 1;
  const CString aside = SetAsideDatabaseFile(path, asideName);
  // Gone from its name: the commit journal must not put it back.
  std::string kept;
  if (JournalKeeps(fileName, &kept)) Int21JournalPutFile(kept.c_str(), nullptr, 0, 0);
  LogStatusPrefixed(CString(fileName) + " could not be read; kept as ", aside.IsEmpty() ? CString("(nothing)") : aside,
                    TRUE);
  return 0;
}

void DeleteDatabaseNote(LPCSTR fileName) {
  try {
    std::string kept;
    if (JournalKeeps(fileName, &kept)) Int21JournalPutFile(kept.c_str(), nullptr, 0, 0);
    else unlink(DatabaseHostPath(fileName).c_str());
  } catch (CException&) {
  }
}
