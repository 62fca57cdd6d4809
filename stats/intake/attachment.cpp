#include "stats/intake/attachment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>

#include "dos/dos.h"
#include "monitor/statuslog.h"
#include "stats/intake/notefile.h"
#include "stats/intake/vimsession.h"
#include "stats/statsvc.h"
#include "win/paths.h"
#include "win/profile.h"

IMPLEMENT_DYNAMIC(CAttachment, CObject)
IMPLEMENT_SERIAL(CFileReadAttachment, CAttachment, 2)

namespace {

constexpr UINT kFirstBufferSize = 2048;
constexpr const char* kSavedName = kSavedQueueName;
constexpr char kSavedTemp[] = "SAVED.TMP";
constexpr char kSavedAside[] = "SAVED.BAD";
constexpr DWORD kCounterWrap = 88888;
constexpr DWORD kCounterMax = 99999;

DWORD g_fileCounter = 0;  // the number of the last numbered file taken

// The database directory as last matched: the DOS form GetDatabaseFilePath gives it (with
// its backslash) and its Linux path. Matching a directory costs a call per component, and
// the intake names a file of it for every record.
struct MatchedDirectory {
  std::string dos;
  std::string host;
  bool valid = false;
  int scopes = 0;  // CDatabaseDirectoryScope objects alive: [Database] Path is not read again
  bool reread = true;  // ... once it was read in the outermost scope
  bool periodEnded = true;  // the next outermost scope reads it again (a processing period began)
  unsigned profileWrites = 0;  // WinProfileWrites() when it was last read
  // Names the directory had no entry for, in any case, when last matched: a name that is
  // still missing under its own case is not matched against the whole directory again.
  std::set<std::string> unmatched;
  std::map<std::string, std::string> journalNames;  // names the commit journal writes files under
  // Numbered files (N.ATT, N.BAD) the directory held under another case when it was first
  // listed, by their names in capitals: the numbers they take are not handed out. Files
  // the program makes itself keep the case given, so the list is read once.
  std::map<std::string, std::string> numberedVariants;
  bool listed = false;
};
MatchedDirectory g_directory;

// The Linux path of the database directory as [Database] Path gives it now; throws when
// the path of fileName in it would be too long for GetDatabaseFilePath.
const std::string& DatabaseHostDirectory(LPCSTR fileName) {
  if (g_directory.scopes > 0 && g_directory.valid && !g_directory.reread) {
    if (g_directory.dos.size() + strlen(fileName) >= static_cast<size_t>(kDatabasePathSize))
      CFileException::ThrowOsError(3);  // path too long
    return g_directory.host;
  }
  char dir[kDatabasePathSize];
  if (!GetDatabaseFilePath(dir, "") || strlen(dir) + strlen(fileName) >= static_cast<size_t>(kDatabasePathSize))
    CFileException::ThrowOsError(3);  // path too long
  if (!g_directory.valid || g_directory.dos != dir) {
    std::string dos = dir;
    if (!dos.empty() && dos.back() == '\\') dos.pop_back();
    g_directory.host = dos.empty() ? std::string() : WinHostPath(dos.c_str());
    g_directory.dos = dir;
    g_directory.valid = true;
    g_directory.unmatched.clear();
    g_directory.journalNames.clear();
    g_directory.numberedVariants.clear();
    g_directory.listed = false;
  }
  g_directory.reread = false;
  g_directory.periodEnded = false;
  g_directory.profileWrites = WinProfileWrites();
  return g_directory.host;
}

// The Linux path of fileName in the database directory dir (as DatabaseHostDirectory gave
// it): the entry of that name, else the one that matches it without regard to case, else
// the name as given.
std::string EntryPath(const std::string& dir, LPCSTR fileName) {
  std::string path = dir.empty() ? std::string(fileName) : dir + "/" + fileName;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 || g_directory.unmatched.count(fileName)) return path;
  std::string matched = WinHostPathIn(dir, fileName);
  if (matched == path) g_directory.unmatched.insert(fileName);
  return matched;
}

// Renames without ever replacing an existing file: 0, or the errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Writes all of data to fd: 0, or the errno.
int WriteAll(int fd, const BYTE* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

// The base name of a DOS- or Linux-style path.
CString BaseName(const CString& path) {
  int cut = -1;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path[i] == '\\' || path[i] == '/') cut = i;
  return path.Mid(cut + 1);
}

// N.ATT with 1 to 5 digits, the only names a queue entry may point at.
bool IsQueuedFileName(const CString& name) {
  int digits = 0;
  while (digits < name.GetLength() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  return digits >= 1 && digits <= 5 && name.Mid(digits) == ".ATT";
}

}  // namespace

namespace {

// IsQueuedFilePath, with the path's Linux path in *hostPath.
bool IsQueuedFile(const CString& path, std::string* hostPath) {
  const CString base = BaseName(path);
  if (!IsQueuedFileName(base)) return false;
  *hostPath = WinHostPath(path);
  return *hostPath == DatabaseHostPath(base);
}

}  // namespace

bool IsQueuedFilePath(const CString& path) {
  std::string hostPath;
  return IsQueuedFile(path, &hostPath);
}

CString SetAsideDatabaseFile(const std::string& hostPath, LPCSTR asideName) {
  try {
    if (RenameNoReplace(hostPath, DatabaseHostPath(asideName)) == 0) return asideName;
    return MakeUniqueDatabaseFile("BAD", [&](const CString&, const std::string& to) { return RenameNoReplace(hostPath, to); });
  } catch (CException&) {
    unlink(hostPath.c_str());
    return CString();
  }
}

std::string DatabaseHostPath(LPCSTR fileName) { return EntryPath(DatabaseHostDirectory(fileName), fileName); }

CDatabaseDirectoryScope::CDatabaseDirectoryScope() {
  // The setting is read again when a processing period begins and after this program
  // rewrote a profile file; another program's change is followed from the next period.
  if (g_directory.scopes++ == 0 && (g_directory.periodEnded || g_directory.profileWrites != WinProfileWrites()))
    g_directory.reread = true;
}

void CDatabaseDirectoryScope::EndPeriod() { g_directory.periodEnded = true; }

CDatabaseDirectoryScope::~CDatabaseDirectoryScope() { --g_directory.scopes; }

bool JournalKeeps(LPCSTR fileName, std::string* name) {
  if (strcmp(fileName, kSavedQueueName) != 0 && strcmp(fileName, kFetchNoteName) != 0) return false;
  const char* journalDir = Int21JournalDirectory();
  if (!journalDir) return false;
  const std::string& dir = DatabaseHostDirectory(fileName);
  if (dir != journalDir) return false;
  // The journal writes the file under the name it had when first looked for.
  auto it = g_directory.journalNames.find(fileName);
  if (it == g_directory.journalNames.end()) {
    const std::string path = EntryPath(dir, fileName);
    it = g_directory.journalNames.emplace(fileName, path.substr(path.rfind('/') + 1)).first;
  }
  *name = it->second;
  return true;
}

namespace {

// The Linux path of the numbered file fileName (N.<suffix>) in the database directory,
// and its DOS path in *dosPath.
std::string DatabaseFile(LPCSTR fileName, CString* dosPath) {
  const std::string& dir = DatabaseHostDirectory(fileName);
  *dosPath = CString(g_directory.dos.c_str()) + fileName;
  if (!g_directory.listed) {
    g_directory.listed = true;
    if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string upper = e->d_name;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (upper != e->d_name && isdigit(static_cast<unsigned char>(upper[0])))
          g_directory.numberedVariants[upper] = e->d_name;
      }
      closedir(d);
    }
  }
  auto variant = g_directory.numberedVariants.find(fileName);
  const std::string name = variant == g_directory.numberedVariants.end() ? std::string(fileName) : variant->second;
  return dir.empty() ? name : dir + "/" + name;
}

}  // namespace

CString MakeUniqueDatabaseFile(LPCSTR suffix, const std::function<int(const CString& path, const std::string& hostPath)>& take) {
  if (g_fileCounter >= kCounterWrap) g_fileCounter = 0;
  while (g_fileCounter < kCounterMax) {
    ++g_fileCounter;
    char name[32];
    snprintf(name, sizeof name, "%lu.%s", static_cast<unsigned long>(g_fileCounter), suffix);
    CString path;
    const std::string hostPath = DatabaseFile(name, &path);
    const int err = take(path, hostPath);
    if (err == 0) return path;
    if (err != EEXIST) CFileException::ThrowErrno(err);
  }
  CFileException::ThrowOsError(80);  // every number is taken
  return CString();
}

CString CreateUniqueDatabaseFile(LPCSTR suffix, std::string* created, int* keep) {
  return MakeUniqueDatabaseFile(suffix, [created, keep](const CString&, const std::string& hostPath) {
    const int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    if (keep) *keep = fd;
    else close(fd);
    if (created) *created = hostPath;
    return 0;
  });
}

BOOL TestDatabaseDirectory(LPCSTR directory) {
  BOOL ok = FALSE;
  try {
    const std::string test = DatabaseHostPath("TEST.TMP");
    if (unlink(test.c_str()) == 0 || errno == ENOENT) {
      const int fd = open(test.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        close(fd);
        ok = unlink(test.c_str()) == 0;
      }
    }
  } catch (CException&) {
    ok = FALSE;
  }
  if (!ok) {
    CString text;
    AfxFormatString1(text, 912, directory);
    AfxMessageBox(text, MB_OK, 0);
  }
  return ok;
}

// ---- CAttachment ----

CAttachment::~CAttachment() { delete[] m_buffer; }

LPSTR CAttachment::PrepareBuffer(LPCSTR pos, UINT minimum) {
  try {
    if (!pos || !m_buffer) {
      m_fill = 0;
      if (!m_buffer) {
        const UINT size = minimum > kFirstBufferSize ? minimum : kFirstBufferSize;
        m_buffer = new char[size + 1];
        m_bufferSize = size;
      }
    } else {
      const UINT consumed = static_cast<UINT>(pos - m_buffer);
      const UINT left = consumed <= m_fill ? m_fill - consumed : 0;
      if (m_bufferSize < minimum) {
        char* bigger = new char[minimum + left + 1];
        memcpy(bigger, pos, left);
        delete[] m_buffer;
        m_buffer = bigger;
        m_bufferSize = minimum + left;
      } else if (consumed > 0) {
        memmove(m_buffer, pos, left);
      }
      m_fill = left;
    }
  } catch (std::bad_alloc&) {
    ReportException(CMemoryException());
    delete[] m_buffer;
    m_buffer = nullptr;
    m_bufferSize = m_fill = 0;
    return nullptr;
  }
  m_buffer[m_fill] = '\0';
  return m_buffer;
}

LPCSTR CAttachment::ReadChunk(LPCSTR pos, int minimum) {
  if (!Open()) return nullptr;
  return PrepareBuffer(pos, static_cast<UINT>(minimum));
}

// ---- CFileReadAttachment ----

CFileReadAttachment::CFileReadAttachment(LPCSTR name, LPCSTR path, CSavedAttachmentList* owner, std::string hostPath)
    : m_name(name), m_path(path), m_pOwner(owner), m_hostPath(std::move(hostPath)) {}

const std::string& CFileReadAttachment::HostPath() {
  if (m_hostPath.empty()) m_hostPath = WinHostPath(m_path);
  return m_hostPath;
}

BOOL CFileReadAttachment::Open() {
  if (m_fd >= 0) return TRUE;
  const int fd = open(HostPath().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) CFileException::ThrowErrno(errno);
  if (m_position != 0 && lseek(fd, static_cast<off_t>(m_position), SEEK_SET) < 0) {
    const int err = errno;
    close(fd);
    CFileException::ThrowErrno(err);
  }
  m_fd = fd;
  m_endOfData = FALSE;
  return TRUE;
}

void CFileReadAttachment::Close() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
}

LPCSTR CFileReadAttachment::ReadChunk(LPCSTR pos, int minimum) {
  if (!pos) {
    // The first chunk of a step: the text at the saved position, still buffered when an
    // earlier step of this run read this entry.
    if (m_fd >= 0 && m_buffer && m_position >= m_bufferBase && m_position - m_bufferBase <= m_fill)
      pos = m_buffer + (m_position - m_bufferBase);
    else {
      Close();
      m_bufferBase = m_position;
    }
  }
  if (m_endOfData && pos) return pos;
  if (!Open()) return nullptr;
  const DWORD consumed = pos && m_buffer ? static_cast<DWORD>(pos - m_buffer) : 0;
  if (!PrepareBuffer(pos, static_cast<UINT>(minimum))) return nullptr;
  m_bufferBase += consumed;
  if (m_fill >= static_cast<UINT>(minimum) || m_endOfData) return m_buffer;
  const size_t want = m_bufferSize - m_fill;
  ssize_t got;
  do {
    got = read(m_fd, m_buffer + m_fill, want);
  } while (got < 0 && errno == EINTR);
  if (got < 0) CFileException::ThrowErrno(errno);
  if (static_cast<size_t>(got) < want) m_endOfData = TRUE;
  m_fill += static_cast<UINT>(got);
  m_buffer[m_fill] = '\0';
  return m_buffer;
}

BOOL CFileReadAttachment::SetPosition(LPCSTR pos, BOOL bad) {
  if (pos) {
    const DWORD offset = static_cast<DWORD>(pos - m_buffer);
    m_position = m_bufferBase + offset;
    m_done = m_endOfData && offset == m_fill;
  } else {
    m_done = TRUE;
    if (bad) m_bad = TRUE;
  }
  // The step's commit makes the position lasting together with the record's store.
  if (m_pOwner) m_pOwner->Save(FALSE);
  return TRUE;
}

void CFileReadAttachment::NoteStore(LPCSTR pos, const CStoreMark& mark) {
  if (!m_pOwner) return;
  CStoreNote note;
  note.path = m_path;
  note.start = m_position;
  note.end = m_bufferBase + static_cast<DWORD>(pos - m_buffer);
  note.mark = mark;
  try {
    m_pOwner->WriteStoreNote(note);
  } catch (CException& e) {
    LogException(e, TRUE);
  }
}

void CFileReadAttachment::Discard() {
  Close();
  const std::string from = HostPath();
  if (m_bad) {
    try {
      MakeUniqueDatabaseFile("BAD", [&](const CString&, const std::string& to) { return RenameNoReplace(from, to); });
      return;
    } catch (CFileException&) {
      // Not kept: deleted below.
    }
  }
  if (unlink(from.c_str()) != 0 && errno != ENOENT) CFileException::ThrowErrno(errno);
}

void CFileReadAttachment::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_name << m_position << m_path << static_cast<WORD>(m_done ? 1 : 0);
  } else {
    WORD done = 0;
    ar >> m_name >> m_position >> m_path >> done;
    m_done = done != 0;
    m_hostPath.clear();
  }
}

// ---- CSavedAttachmentList ----

BOOL CSavedAttachmentList::HasWork() const {
  if (!m_entries.empty()) return TRUE;
  if (m_emptied) return FALSE;  // this run emptied it and queued nothing since
  try {
    // An empty one (a run stopped before its period ended left it so) is no queue.
    // It goes at the period's end then, as one this run emptied.
    struct stat st;
    const std::string path = DatabaseHostPath(kSavedName);
    if (stat(path.c_str(), &st) != 0) return FALSE;
    if (st.st_size == 0) {
      m_emptied = true;
      return FALSE;
    }
    return access(path.c_str(), R_OK | W_OK) == 0;
  } catch (CException&) {
    return FALSE;
  }
}

BOOL CSavedAttachmentList::Load() {
  if (!m_entries.empty()) return TRUE;
  m_pCurrent = nullptr;
  // One that cannot be read is kept aside with its files: nothing queued is lost, the
  // files can still be read.
  return ReadDatabaseNote(kSavedName, kSavedAside, [this](const std::string& bytes) {
    try {
      CMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<UINT>(bytes.size()));
      CArchive ar(&file, CArchive::load);
      // Every entry is an object of its own: a reference back to an earlier one would
      // queue it twice and free it twice.
      ar.m_bNoObjectRefs = TRUE;
      WORD count = 0;
      ar >> count;
      ar.CheckCount(count, 2);
      std::vector<std::unique_ptr<CFileReadAttachment>> entries;
      for (WORD i = 0; i < count; ++i) {
        CObject* ob = ar.ReadObject(RUNTIME_CLASS(CFileReadAttachment));
        entries.emplace_back(static_cast<CFileReadAttachment*>(ob));
      }
      if (ar.BytesRemaining() != 0) CFileException::ThrowOsError(13);
      for (auto& e : entries) {
        if (!e) continue;
        if (!IsQueuedFile(e->m_path, &e->m_hostPath)) {
          LogStatusPrefixed("Saved attachment outside the database directory dropped: ", EscapeControlChars(e->m_path), TRUE);
          continue;
        }
        e->m_pOwner = this;
        m_entries.push_back(std::move(e));
      }
      m_lastSaved = bytes;
      return true;
    } catch (CException&) {
      m_entries.clear();
      return false;
    }
  }, true) != 0;
}

CFileReadAttachment* CSavedAttachmentList::GetCurrent() {
  if (m_entries.empty()) {
    DeleteSaved();
    return nullptr;
  }
  m_pCurrent = m_entries.front().get();
  if (m_pCurrent->m_done) {
    BOOL remain = FALSE;
    Finish(&remain);
    return nullptr;
  }
  return m_pCurrent;
}

void CSavedAttachmentList::Finish(BOOL* remain) {
  if (m_pCurrent && m_pCurrent->m_done) {
    std::unique_ptr<CFileReadAttachment> entry;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (it->get() == m_pCurrent) {
        entry = std::move(*it);
        m_entries.erase(it);
        break;
      }
    }
    m_pCurrent = nullptr;
    if (entry) {
      m_storeNote.Delete();
      try {
        entry->Discard();
      } catch (CException& e) {
        // The queue is rewritten all the same: an entry is never retried for ever.
        LogException(e, TRUE);
      }
    }
  }
  Save(FALSE);
  *remain = !m_entries.empty();
}

BOOL CSavedAttachmentList::AddAttachment(CVIMAttachment* item) {
  CString path;
  try {
    std::string hostPath;
    int fd = -1;
    path = CreateUniqueDatabaseFile("ATT", &hostPath, &fd);
    std::unique_ptr<CFileReadAttachment> entry;
    try {
      entry = std::make_unique<CFileReadAttachment>(item->GetName(), path, this, hostPath);
    } catch (...) {
      close(fd);
      throw;
    }
    if (!item->SaveToFile(path, hostPath.c_str(), fd)) {
      unlink(hostPath.c_str());
      return FALSE;
    }
    entry->m_savedKnown = TRUE;
    entry->m_savedSize = item->m_savedSize;
    entry->m_savedDigest = item->m_savedDigest;
    Append(std::move(entry));
    return TRUE;
  } catch (CException& e) {
    LogException(e, TRUE);
  } catch (std::bad_alloc&) {
    LogException(CMemoryException(), TRUE);
  }
  if (!path.IsEmpty()) unlink(WinHostPath(path).c_str());
  return FALSE;
}

CFileReadAttachment* CSavedAttachmentList::Append(std::unique_ptr<CFileReadAttachment> entry) {
  entry->m_pOwner = this;
  m_entries.push_back(std::move(entry));
  return m_entries.back().get();
}

void CSavedAttachmentList::RemoveFrom(size_t index) {
  while (m_entries.size() > index) {
    CFileReadAttachment* e = m_entries.back().get();
    if (e == m_pCurrent) m_pCurrent = nullptr;
    e->Close();
    unlink(e->HostPath().c_str());
    m_entries.pop_back();
  }
}

BOOL CSavedAttachmentList::Save(BOOL lasting) {
  if (m_entries.empty()) {
    DeleteSaved();
    return TRUE;
  }
  try {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store, 512);
      ar << static_cast<WORD>(m_entries.size());
      for (const auto& e : m_entries) ar << static_cast<const CObject*>(e.get());
      ar.Close();
    }
    const DWORD size = file.GetLength();
    BYTE* data = file.Detach();
    std::unique_ptr<BYTE, void (*)(BYTE*)> owned(data, [](BYTE* p) { free(p); });
    // Unchanged since the last write (the end of a step after its record's position was
    // written): nothing to do.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes == m_lastSaved) return TRUE;
    std::string name;
    if (JournalKeeps(kSavedName, &name)) {
      m_emptied = false;
      uint16_t rc = Int21JournalPutFile(name.c_str(), data, size, 0666);
      if (rc == 0 && lasting) rc = Int21JournalCommit();
      if (rc != 0) CFileException::ThrowOsError(rc);
    } else {
      ReplaceDatabaseFile(kSavedName, kSavedTemp, data, size, 0666);
    }
    m_lastSaved = std::move(bytes);
    return TRUE;
  } catch (CException& e) {
    LogException(e, TRUE);
    return FALSE;
  }
}

void ReplaceDatabaseFile(LPCSTR fileName, LPCSTR tempName, const BYTE* data, size_t size, mode_t mode) {
  // One look-up of the database directory per write (SAVED.MSG is written after every
  // record): the temporary file sits beside the target under its own name.
  const std::string target = DatabaseHostPath(fileName);
  const std::string temp = target.substr(0, target.find_last_of('/') + 1) + tempName;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST) {
    // Left by a stop during an earlier write.
    unlink(temp.c_str());
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  }
  if (fd < 0) CFileException::ThrowErrno(errno);
  int err = WriteAll(fd, data, size);
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    CFileException::ThrowErrno(err);
  }
}

void CSavedAttachmentList::DeleteSaved() {
  m_lastSaved.clear();
  try {
    std::string name;
    if (JournalKeeps(kSavedName, &name)) {
      // Emptied, not deleted, so that the next message's queue does not make a new file;
      // it goes when the processing period ends (RemoveEmptySaved).
      if (!m_emptied && Int21JournalPutFile(name.c_str(), "", 0, 0666) == 0) m_emptied = true;
      return;
    }
    unlink(DatabaseHostPath(kSavedName).c_str());
  } catch (CException&) {
  }
}

void CSavedAttachmentList::RemoveEmptySaved() {
  if (!m_emptied || !m_entries.empty()) return;
  m_emptied = false;
  DeleteDatabaseNote(kSavedName);
}

void CSavedAttachmentList::RemoveAll() {
  m_storeNote.Close();
  m_pCurrent = nullptr;
  m_entries.clear();
}
