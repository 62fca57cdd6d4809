/*
 * Keeps a note of the items of one fetched message: name, size, content digest and the numbered
 * file each was saved in. FetchedItemOf builds an entry from a queued file, WriteFetchMark stores
 * the list as text, ReadFetchMark parses it back, and FetchedMessageMatches tells whether a
 * mailbox message holds the same items in the same order. While the commit journal keeps the note,
 * it is blanked instead of deleted; g_markLength and g_markEmptied carry that state between calls
 * until RemoveEmptyFetchMark deletes the file.
 */
#include "stats/intake/fetchmark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "monitor/statuslog.h"
#include "stats/intake/attachment.h"
#include "stats/intake/notefile.h"
#include "stats/intake/vimsession.h"
#include "win/paths.h"

namespace {

constexpr const char* kMarkName = kFetchNoteName;
constexpr char kMarkTemp[] = "FETCHED.TMP";
constexpr char kMarkAside[] = "FETCHED.BAD";
constexpr size_t kReadSize = 8192;
bool g_markEmptied = false;  // FETCHED.MSG was blanked through the journal and not written since
size_t g_markLength = 0;     // the bytes of the note last written through the journal

// Accepts 1 to 10000 items. Items are appended as they are parsed, so a false answer can leave
// mark partly filled.
bool ParseMark(const std::string& bytes, CFetchMark* mark) {
  CNoteReader r(bytes);
  uint64_t count = 0;
  if (!r.Word("FETCHED") || !r.Word("1") || !r.Number(&count, 10, ' ') || count == 0 || count > 10000) return false;
  // S leaves mark->queued as the caller set it.
  if (r.Char('Q')) mark->queued = TRUE;
  else if (!r.Char('S')) return false;
  if (!r.Char('\n')) return false;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t size = 0, digest = 0, nameLength = 0, pathLength = 0;
    CFetchedItem item;
    // The lengths come before the texts, so a name or path may itself contain blanks. The size
    // limit keeps the cast to DWORD below from losing bits.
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
  // Blanks after END are the padding WriteFetchMark adds over a longer earlier note.
  return r.Text("END\n") && r.Blanks();
}

}  // namespace

// Passing the previous result as digest continues it, so the chunk boundaries do not matter: "ab"
// in one call gives the same as "a" and then "b".
uint64_t FetchDigest(const void* data, size_t size, uint64_t digest) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    digest ^= p[i];
    digest *= 0x100000001b3ull;
  }
  return digest;
}

CFetchedItem FetchedItemOf(CFileReadAttachment& entry) {
  CFetchedItem item;
  item.name = entry.m_name;
  item.path = entry.m_path;
  if (entry.m_savedKnown) {
    item.size = entry.m_savedSize;
    item.digest = entry.m_savedDigest;
    return item;
  }
  item.digest = FetchDigest(nullptr, 0);
  const int fd = open(entry.HostPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) CFileException::ThrowErrno(errno);
  char chunk[kReadSize];
  uint64_t size = 0;
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // close may change errno, so it is copied first.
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
    // A 300-byte QZMSTAT saved as C:\DB\12.ATT gives "300 ", 16 hex digits, " 7 12 " and then both
    // texts with nothing between them.
    snprintf(line, sizeof line, "%lu %016" PRIx64 " %d %d ", static_cast<unsigned long>(item.size), item.digest,
             item.name.GetLength(), item.path.GetLength());
    bytes += line;
    bytes.append(static_cast<LPCSTR>(item.name), static_cast<size_t>(item.name.GetLength()));
    bytes.append(static_cast<LPCSTR>(item.path), static_cast<size_t>(item.path.GetLength()));
    bytes += '\n';
  }
  bytes += "END\n";
  // With the commit journal the note is written in place and made lasting through it;
  // blanks after it cover a longer note written before, so that the file never shrinks.
  std::string kept;
  if (JournalKeeps(kMarkName, &kept)) {
    // After a note of 120 bytes, one of 90 gets 30 blanks and the length stays 120.
    if (bytes.size() < g_markLength) bytes.resize(g_markLength, ' ');
    g_markLength = bytes.size();
    g_markEmptied = false;
    uint16_t rc = Int21JournalPutFile(kept.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0600);
    if (rc == 0) rc = Int21JournalCommit();
    if (rc != 0) CFileException::ThrowOsError(rc);
    return;
  }
  ReplaceDatabaseFile(kMarkName, kMarkTemp, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), 0600);
}

int ReadFetchMark(CFetchMark* mark) { return ReadParsedNote(kMarkName, kMarkAside, ParseMark, mark); }

// The blanks are not committed here, unlike a note in WriteFetchMark. If the journal does not take
// them, the file is deleted directly.
void DeleteFetchMark() {
  std::string kept;
  const std::string blanks(g_markLength, ' ');
  if (JournalKeeps(kMarkName, &kept) &&
      Int21JournalPutFile(kept.c_str(), blanks.data(), static_cast<uint32_t>(blanks.size()), 0600) == 0) {
    g_markEmptied = true;
    return;
  }
  g_markLength = 0;
  DeleteDatabaseNote(kMarkName);
}

void RemoveEmptyFetchMark() {
  if (!g_markEmptied) return;
  g_markEmptied = false;
  g_markLength = 0;
  DeleteDatabaseNote(kMarkName);
}

BOOL FetchedMessageMatches(CVIMMessage* message, CVIMAttachment* item, const CFetchMark& mark) {
  size_t index = 0;
  for (;; ++index) {
    BOOL got = FALSE;
    if (!message->NextItem(item, &got)) return FALSE;
    if (!got) break;
    if (index >= mark.items.size()) return FALSE;
    const CFetchedItem& want = mark.items[index];
    // Name and size are compared first, so content is read only for items that could still match.
    if (item->GetName() != want.name || item->m_desc.size != want.size) return FALSE;
    if (!item->Open()) return FALSE;
    char chunk[kReadSize];
    VIMREADREQUEST request = {0, chunk, 0};
    uint64_t digest = FetchDigest(nullptr, 0);
    for (;;) {
      // The request's size is the room in chunk before the read and the bytes delivered after it,
      // so it is set again each time.
      request.size = sizeof chunk;
      const VIMSTATUS status = VIMReadMessageItem(item->m_hItem, &request);
      if ((status & 0xFFFF) != 0) ThrowVIMException(status, 0);
      if (request.size == 0) break;
      digest = FetchDigest(chunk, request.size, digest);
    }
    item->Close();
    if (digest != want.digest) return FALSE;
  }
  // Catches a message with too few items, such as 2 against 3 noted; a surplus item already failed
  // in the loop.
  return index == mark.items.size() ? TRUE : FALSE;
}
