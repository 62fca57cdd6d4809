#include "stats/intake/fetchmark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "monitor/statuslog.h"
#include "stats/intake/attachment.h"
#include "stats/intake/vimsession.h"
#include "win/paths.h"

namespace {

constexpr char kMarkName[] = "FETCHED.MSG";
constexpr char kMarkTemp[] = "FETCHED.TMP";
constexpr char kMarkAside[] = "FETCHED.BAD";
constexpr size_t kMarkMaxSize = 1 << 20;  // far more than any message's items need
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
    if (bytes->size() > limit) return EFBIG;
  }
}

// The parser of the note: FALSE at anything it does not expect.
class MarkReader {
 public:
  explicit MarkReader(const std::string& s) : m_s(s) {}
  bool Word(const char* w) {
    const std::string want = std::string(w) + ' ';
    if (m_s.compare(m_at, want.size(), want) != 0) return false;
    m_at += want.size();
    return true;
  }
  bool Number(uint64_t* v, int base, char end) {
    size_t n = 0;
    uint64_t value = 0;
    while (m_at + n < m_s.size() && n < 20) {
      const char c = m_s[m_at + n];
      int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) break;
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      ++n;
    }
    if (n == 0 || m_at + n >= m_s.size() || m_s[m_at + n] != end) return false;
    m_at += n + 1;
    *v = value;
    return true;
  }
  bool Bytes(size_t n, CString* out) {
    if (n > m_s.size() - m_at) return false;
    *out = CString(m_s.data() + m_at, static_cast<int>(n));
    m_at += n;
    return true;
  }
  bool Char(char c) {
    if (m_at >= m_s.size() || m_s[m_at] != c) return false;
    ++m_at;
    return true;
  }
  bool Rest(const char* tail) const { return m_s.compare(m_at, std::string::npos, tail) == 0; }

 private:
  const std::string& m_s;
  size_t m_at = 0;
};

bool ParseMark(const std::string& bytes, CFetchMark* mark) {
  MarkReader r(bytes);
  uint64_t count = 0;
  if (!r.Word("FETCHED") || !r.Word("1") || !r.Number(&count, 10, ' ') || count == 0 || count > 10000) return false;
  if (r.Char('Q')) mark->queued = TRUE;
  else if (!r.Char('S')) return false;
  if (!r.Char('\n')) return false;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t size = 0, digest = 0, nameLength = 0, pathLength = 0;
    CFetchedItem item;
    if (!r.Number(&size, 10, ' ') || size > 0xFFFFFFFFu || !r.Number(&digest, 16, ' ') ||
        !r.Number(&nameLength, 10, ' ') || !r.Number(&pathLength, 10, ' ') || !r.Bytes(nameLength, &item.name) ||
        !r.Bytes(pathLength, &item.path) || !r.Char('\n'))
      return false;
    // Only numbered files of the database directory are ever deleted through the note.
    if (!IsQueuedFilePath(item.path)) return false;
    item.size = static_cast<DWORD>(size);
    item.digest = digest;
    mark->items.push_back(std::move(item));
  }
  return r.Rest("END\n");
}

}  // namespace

uint64_t FetchDigest(const void* data, size_t size, uint64_t digest) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    digest ^= p[i];
    digest *= 0x100000001b3ull;
  }
  return digest;
}

CFetchedItem FetchedItemOf(const CFileReadAttachment& entry) {
  CFetchedItem item;
  item.name = entry.m_name;
  item.path = entry.m_path;
  item.digest = FetchDigest(nullptr, 0);
  const int fd = open(WinHostPath(entry.m_path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) CFileException::ThrowErrno(errno);
  char chunk[kReadSize];
  uint64_t size = 0;
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      close(fd);
      CFileException::ThrowErrno(err);
    }
    if (got == 0) break;
    item.digest = FetchDigest(chunk, static_cast<size_t>(got), item.digest);
    size += static_cast<uint64_t>(got);
  }
  close(fd);
  item.size = static_cast<DWORD>(size);
  return item;
}

void WriteFetchMark(const CFetchMark& mark) {
  char line[96];
  snprintf(line, sizeof line, "FETCHED 1 %zu %c\n", mark.items.size(), mark.queued ? 'Q' : 'S');
  std::string bytes = line;
  for (const CFetchedItem& item : mark.items) {
    snprintf(line, sizeof line, "%lu %016" PRIx64 " %d %d ", static_cast<unsigned long>(item.size), item.digest,
             item.name.GetLength(), item.path.GetLength());
    bytes += line;
    bytes.append(static_cast<LPCSTR>(item.name), static_cast<size_t>(item.name.GetLength()));
    bytes.append(static_cast<LPCSTR>(item.path), static_cast<size_t>(item.path.GetLength()));
    bytes += '\n';
  }
  bytes += "END\n";
  ReplaceDatabaseFile(kMarkName, kMarkTemp, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), 0600);
}

int ReadFetchMark(CFetchMark* mark) {
  *mark = CFetchMark();
  std::string path;
  try {
    path = DatabaseHostPath(kMarkName);
  } catch (CException&) {
    return 0;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return 0;
  std::string bytes;
  bool read = false;
  if (fd >= 0) {
    read = ReadAll(fd, &bytes, kMarkMaxSize) == 0;
    close(fd);
  }
  if (read && ParseMark(bytes, mark)) return 1;
  *mark = CFetchMark();
  const CString aside = SetAsideDatabaseFile(path, kMarkAside);
  LogStatusPrefixed("FETCHED.MSG could not be read; kept as ", aside.IsEmpty() ? CString("(nothing)") : aside, TRUE);
  return 0;
}

void DeleteFetchMark() {
  try {
    unlink(DatabaseHostPath(kMarkName).c_str());
  } catch (CException&) {
  }
}

BOOL FetchedMessageMatches(CVIMMessage* message, CVIMAttachment* item, const CFetchMark& mark) {
  size_t index = 0;
  for (;; ++index) {
    BOOL got = FALSE;
    if (!message->NextItem(item, &got)) return FALSE;
    if (!got) break;
    if (index >= mark.items.size()) return FALSE;
    const CFetchedItem& want = mark.items[index];
    if (item->GetName() != want.name || item->m_desc.size != want.size) return FALSE;
    if (!item->Open()) return FALSE;
    char chunk[kReadSize];
    VIMREADREQUEST request = {0, chunk, 0};
    uint64_t digest = FetchDigest(nullptr, 0);
    for (;;) {
      request.size = sizeof chunk;
      const VIMSTATUS status = VIMReadMessageItem(item->m_hItem, &request);
      if ((status & 0xFFFF) != 0) ThrowVIMException(status, 0);
      if (request.size == 0) break;
      digest = FetchDigest(chunk, request.size, digest);
    }
    item->Close();
    if (digest != want.digest) return FALSE;
  }
  return index == mark.items.size() ? TRUE : FALSE;
}
