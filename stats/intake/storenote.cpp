#include "stats/intake/storenote.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "stats/intake/attachment.h"
#include "stats/intake/notefile.h"

namespace {

constexpr char kNoteName[] = "STORING.MSG";
constexpr char kNoteAside[] = "STORING.BAD";

bool ParseNote(const std::string& bytes, CStoreNote* note) {
  if (bytes.size() != kStoreNoteSize) return false;
  CNoteReader r(bytes);
  uint64_t v[9] = {};
  uint64_t pathLength = 0;
  if (!r.Word("STORING") || !r.Word("1")) return false;
  for (uint64_t& value : v)
    if (!r.Number(&value, 10, ' ') || value > 0xFFFFFFFFu) return false;
  if (!r.Number(&pathLength, 10, ' ') || !r.Bytes(pathLength, &note->path) || !r.Char('\n') || !r.Text("END\n") ||
      !r.Blanks())
    return false;
  // Only a numbered file of the database directory is ever reopened through the note.
  if (!IsQueuedFilePath(note->path) || v[0] > v[1] || v[2] > 0xFFFF) return false;
  note->start = static_cast<DWORD>(v[0]);
  note->end = static_cast<DWORD>(v[1]);
  note->mark.kind = static_cast<WORD>(v[2]);
  note->mark.lastRecord = static_cast<DWORD>(v[3]);
  note->mark.mergeRecord = static_cast<DWORD>(v[4]);
  note->mark.mergeCount = static_cast<DWORD>(v[5]);
  note->mark.kyvSent = static_cast<DWORD>(v[6]);
  note->mark.kyvApplied = static_cast<DWORD>(v[7]);
  note->mark.kyvErrors = static_cast<DWORD>(v[8]);
  return true;
}

}  // namespace

void CStoreNoteFile::Write(const CStoreNote& note) {
  const CStoreMark& m = note.mark;
  // "STORING 1", the numbers each after a blank, a blank, the path: formatted by hand, as
  // a note is written for every record stored.
  std::string bytes = "STORING 1";
  for (const long long v : {static_cast<long long>(note.start), static_cast<long long>(note.end),
                            static_cast<long long>(m.kind), static_cast<long long>(m.lastRecord),
                            static_cast<long long>(m.mergeRecord), static_cast<long long>(m.mergeCount),
                            static_cast<long long>(m.kyvSent), static_cast<long long>(m.kyvApplied),
                            static_cast<long long>(m.kyvErrors), static_cast<long long>(note.path.GetLength())}) {
    char digits[24];
    digits[0] = ' ';
    const auto end = std::to_chars(digits + 1, digits + sizeof digits, v).ptr;
    bytes.append(digits, static_cast<size_t>(end - digits));
  }
  bytes += ' ';
  bytes.append(static_cast<LPCSTR>(note.path), static_cast<size_t>(note.path.GetLength()));
  bytes += "\nEND\n";
  if (bytes.size() > kStoreNoteSize) CFileException::ThrowErrno(ENAMETOOLONG);
  const size_t text = bytes.size();
  // The file stays open for the records of one queued file (Delete closes it when the
  // entry is finished), so the database directory is looked up once per entry.
  m_mayExist = true;
  m_empty = false;
  if (m_fd < 0) {
    const std::string path = DatabaseHostPath(kNoteName);
    // A new note takes its size from the write below; one that is there already is cut
    // to the note's size first (never emptied: it may be the note of a record stored
    // again).
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0 && ftruncate(fd, static_cast<off_t>(kStoreNoteSize)) != 0) {
        const int err = errno;
        close(fd);
        CFileException::ThrowErrno(err);
      }
    }
    if (fd < 0) CFileException::ThrowErrno(errno);
    m_fd = fd;
    m_written = kStoreNoteSize;  // what the file holds is not known
  }
  // The whole note for a file of unknown content, else as far as it or the last note went.
  bytes.resize(std::max(text, m_written), ' ');
  ssize_t wrote;
  do {
    wrote = pwrite(m_fd, bytes.data(), bytes.size(), 0);
  } while (wrote < 0 && errno == EINTR);
  if (wrote != static_cast<ssize_t>(bytes.size())) {
    const int err = wrote < 0 ? errno : EIO;
    Close();
    CFileException::ThrowErrno(err);
  }
  m_written = text;
}

void CStoreNoteFile::Delete() {
  if (m_fd >= 0) {
    const std::string blanks(m_written, ' ');
    if (pwrite(m_fd, blanks.data(), blanks.size(), 0) == static_cast<ssize_t>(blanks.size())) {
      m_empty = true;
      m_written = 0;
      return;
    }
    Close();
  }
  // Every entry's end ends the note; after the first, only a note written since can be
  // there.
  if (!m_mayExist) return;
  DeleteDatabaseNote(kNoteName);
  m_mayExist = false;
}

void CStoreNoteFile::Remove() {
  if (m_fd < 0 || !m_empty) return;
  Close();
  DeleteDatabaseNote(kNoteName);
  m_mayExist = false;
}

void CStoreNoteFile::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_empty = false;
  m_written = kStoreNoteSize;
}

int ReadStoreNote(CStoreNote* note) { return ReadParsedNote(kNoteName, kNoteAside, ParseNote, note); }
