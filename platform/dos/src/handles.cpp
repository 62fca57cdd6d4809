// DOS file handles: the handle table, share modes, region locks and the calls on handles.
//
// Each handle owns one Linux open file description (one open(2) per handle, never a dup
// shared with another handle), because open-file-description locks belong to that
// description: two handles of one process then conflict as two programs do.
//
// Share modes are read locks on marker bytes at kMarkerBase, one byte per claim:
//
//   byte  claim              taken by an open that
//     0   reads              has read access
//     1   writes             has write access
//     2   denies reading     is deny read, deny all or compatibility
//     3   denies writing     is deny write, deny all or compatibility
//     8   gate               (a write lock, held while one open checks and takes claims)
//
// An open takes its own claims, then asks (F_OFD_GETLK with a write lock, which sees the
// read locks of every other description) for the bytes it must find free: "denies
// reading" when it reads, "denies writing" when it writes, "reads" when it denies reading,
// "writes" when it denies writing. A conflict undoes its claims: 32. Region locks use
// offsets below 2^33, far below the markers.
//
// Compatibility-mode opens of one file by this process form a group: the first one takes
// deny-all claims on a description that the group keeps (a dup of the first handle's) and
// the others join without claims; the claims end with the group's last handle. Because
// that first handle's description may outlive it, every close releases the handle's
// region locks explicitly.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "filecache.h"
#include "internal.h"
#include "journal.h"
#include "win/kernel.h"

namespace {

constexpr int kFirstHandle = 5;
constexpr int kHandleCount = 250;  // handles 5 to 254, as a program with 255 handles has
constexpr off_t kMarkerBase = static_cast<off_t>(1) << 62;
enum : int { kClaimReads = 0, kClaimWrites = 1, kClaimDeniesRead = 2, kClaimDeniesWrite = 3,
             kClaimCount = 4, kGate = 8 };

struct Range {
  uint64_t start;
  uint64_t end;  // one past the last byte
};

struct Handle {
  bool used = false;
  int fd = -1;
  uint16_t access = 0;          // DOS_READ, DOS_WRITE or DOS_READWRITE
  bool writeLocks = false;      // the description is open for writing: write locks work
  bool compat = false;          // a member of a compatibility group
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t position = 0;
  std::vector<Range> locks;     // ranges this handle holds, never overlapping
  pid_t owner = 0;              // the process that opened it (a forked child shares it)
  std::unique_ptr<FileCache> cache;  // the file's bytes, while the caller holds it alone
  std::string host;             // the Linux path it was opened by
  uint64_t journalEpoch = 0;    // the journal state that journal and inJournalDir were found under
  JournalFile* journal = nullptr;  // its writes are held back for the journal's commit
  bool inJournalDir = false;    // its file lies in the journal's directory
};

struct CompatGroup {
  int claimFd;  // description holding the group's deny-all claims
  int members;
  pid_t owner;  // the process of the group; a forked child is another program
};

struct Table {
  std::mutex mutex;
  Handle handles[kHandleCount];
  std::map<std::pair<dev_t, ino_t>, CompatGroup> compat;
  std::unique_ptr<WriteJournal> journal;
  uint64_t journalEpoch = 1;  // counts the journal's openings and closings
};

// A forked child reads the files of its inherited handles again: what the parent held in
// memory may change under it.
void DropCachesInChild();

Table& TheTable() {
  static Table table;
  static const bool atFork = pthread_atfork(nullptr, nullptr, DropCachesInChild) == 0;
  (void)atFork;
  return table;
}

void DropCachesInChild() {
  Table& table = TheTable();
  for (Handle& h : table.handles) {
    h.cache.reset();
    h.journal = nullptr;
  }
  // The journal is the parent's: the child neither commits nor replays it.
  table.journal.reset();
  ++table.journalEpoch;
}

std::string DirectoryOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == std::string::npos ? std::string() : host.substr(0, slash == 0 ? 1 : slash);
}

// The journal's record of h's file when h's writes are held back for the journal (a held
// handle, writable, of a file of its directory); else null. REQUIRES: the mutex is held.
JournalFile* Journaled(Table& table, Handle* h) {
  if (h->journalEpoch != table.journalEpoch) {
    h->journalEpoch = table.journalEpoch;
    h->journal = nullptr;
    h->inJournalDir = table.journal && DirectoryOf(h->host) == table.journal->Directory();
    if (h->inJournalDir && h->cache && h->access != DOS_READ && h->owner == ::getpid())
      h->journal = table.journal->Attach(h->host.substr(h->host.rfind('/') + 1), h->dev, h->ino, h->fd,
                                         h->cache.get());
  }
  return h->journal;
}

// Before a change of the file at host (or, with a handle, of the file the handle has
// open) that the journal does not hold back: when the journal may hold changes of it,
// they are made lasting in the files first, so that replaying the journal can never undo
// the change. Other files of the directory (STATUS.LOG, say) are no concern of it.
// REQUIRES: the mutex is held.
int SettleJournalBefore(Table& table, const std::string& host, const Handle* h = nullptr) {
  if (!table.journal || table.journal->Empty() || DirectoryOf(host) != table.journal->Directory()) return 0;
  const bool covered = h ? table.journal->CoversFile(h->dev, h->ino)
                         : table.journal->Covers(host.substr(host.rfind('/') + 1));
  return covered ? table.journal->Checkpoint() : 0;
}

// Before a read or size of h's file through a handle that does not hold back its writes:
// the journal's committed writes of the file that are not in it yet go in first, so that
// the handle sees what is committed. A test of one flag while nothing is pending. 0 or
// the DOS error. REQUIRES: the mutex is held.
// The journal's committed writes go into their files when some of them are of the file
// with that device and inode. 0 or an errno. REQUIRES: the mutex is held.
int ApplyCommittedOf(Table& table, dev_t dev, ino_t ino) {
  if (!table.journal || !table.journal->Pending() || !table.journal->PendingFor(dev, ino)) return 0;
  return table.journal->ApplyPending();
}

uint16_t SeeCommitted(Table& table, Handle* h) {
  if (!table.journal || !table.journal->Pending() || Journaled(table, h) || !h->inJournalDir) return 0;
  const int err = ApplyCommittedOf(table, h->dev, h->ino);
  return err ? DosFail(DosCodeForErrno(err)) : 0;
}

// The handle's entry or nullptr. REQUIRES: the table's mutex is held.
Handle* Find(Table& table, int16_t handle) {
  int i = handle - kFirstHandle;
  if (i < 0 || i >= kHandleCount || !table.handles[i].used) return nullptr;
  return &table.handles[i];
}

int SetLock(int fd, int cmd, short type, off_t start, off_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  int rc;
  do {
    rc = ::fcntl(fd, cmd, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// True when a description other than fd's holds any lock on [start, start + length).
bool LockedElsewhere(int fd, off_t start, off_t length) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

struct Claims {
  bool reads, writes, deniesRead, deniesWrite;
};

Claims ClaimsOf(uint16_t access, uint16_t share) {
  Claims c;
  c.reads = access != DOS_WRITE;
  c.writes = access != DOS_READ;
  c.deniesRead = share == DOS_DENY_ALL || share == DOS_DENY_READ || share == DOS_SHARE_COMPAT;
  c.deniesWrite = share == DOS_DENY_ALL || share == DOS_DENY_WRITE || share == DOS_SHARE_COMPAT;
  return c;
}

// Takes the share claims of an open on fd; 0, 32 on a conflict with another open, or 36.
uint16_t TakeClaims(int fd, bool gate, const Claims& c) {
  if (gate && SetLock(fd, F_OFD_SETLKW, F_WRLCK, kMarkerBase + kGate, 1) != 0) gate = false;
  const bool mine[kClaimCount] = {c.reads, c.writes, c.deniesRead, c.deniesWrite};
  // What must be free: the opposite claim of each of mine.
  const bool needFree[kClaimCount] = {c.deniesRead, c.deniesWrite, c.reads, c.writes};
  uint16_t result = 0;
  for (int i = 0; i < kClaimCount && result == 0; ++i)
    if (mine[i] && SetLock(fd, F_OFD_SETLK, F_RDLCK, kMarkerBase + i, 1) != 0)
      result = DOSERR_SHARING_BUFFER;
  for (int i = 0; i < kClaimCount && result == 0; ++i)
    if (needFree[i] && LockedElsewhere(fd, kMarkerBase + i, 1)) result = DOSERR_SHARING;
  if (result != 0) SetLock(fd, F_OFD_SETLK, F_UNLCK, kMarkerBase, kClaimCount);
  if (gate) SetLock(fd, F_OFD_SETLK, F_UNLCK, kMarkerBase + kGate, 1);
  return result;
}

enum class Create { kNo, kTruncate, kNew };

bool ValidMode(uint16_t mode, Create create) {
  uint16_t access = mode & DOS_ACCESS_MASK;
  uint16_t share = mode & DOS_SHARE_MASK;
  uint16_t allowed = DOS_ACCESS_MASK | DOS_SHARE_MASK | 0x80;  // 0x80: not inherited
  if (create == Create::kNew) allowed |= DOS_CREATE_PRIVATE;
  return (mode & ~allowed) == 0 && (create != Create::kNo || access <= DOS_READWRITE) &&
         share <= DOS_DENY_NONE;
}

int OpenRetrying(const std::string& path, int flags, mode_t perms) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, perms);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool MayFallBack(int err) { return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY; }

// Opens the Linux path host as a new handle.
uint16_t OpenHandle(const std::string& host, uint16_t mode, Create create, int16_t* handle) {
  if (!ValidMode(mode, create)) return DosFail(DOSERR_INVALID_ACCESS);
  if (host.empty()) return DosFail(DOSERR_NOT_FOUND);
  uint16_t access = create == Create::kNo ? (mode & DOS_ACCESS_MASK) : DOS_READWRITE;
  uint16_t share = mode & DOS_SHARE_MASK;

  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  int slot = 0;
  while (slot < kHandleCount && table.handles[slot].used) ++slot;
  if (slot == kHandleCount) return DosFail(DOSERR_TOO_MANY_OPEN);
  if (create != Create::kNo) {
    if (int err = SettleJournalBefore(table, host)) return DosFail(DosCodeForErrno(err));
  }

  bool created = false;
  int fd = -1;
  bool writeLocks = true;
  if (create == Create::kNew) {
    mode_t perms = (mode & DOS_CREATE_PRIVATE) ? 0600 : 0666;
    fd = OpenRetrying(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, perms);
    created = fd >= 0;
  } else if (create == Create::kTruncate) {
    fd = OpenRetrying(host, O_RDWR | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = OpenRetrying(host, O_RDWR, 0);
  } else {
    // Read-write whenever the file permits, so that region locks can be write locks.
    fd = OpenRetrying(host, O_RDWR, 0);
    if (fd < 0 && MayFallBack(errno) && access != DOS_READWRITE) {
      fd = OpenRetrying(host, access == DOS_READ ? O_RDONLY : O_WRONLY, 0);
      writeLocks = access == DOS_WRITE;
    }
  }
  if (fd < 0) return DosFailErrno(host);

  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return DosFail(DOSERR_ACCESS);
  }

  // A new handle reads what is committed.
  if (int err = ApplyCommittedOf(table, st.st_dev, st.st_ino)) {
    ::close(fd);
    return DosFail(DosCodeForErrno(err));
  }

  auto key = std::make_pair(st.st_dev, st.st_ino);
  bool compat = share == DOS_SHARE_COMPAT;
  auto group = compat ? table.compat.find(key) : table.compat.end();
  if (group != table.compat.end() && group->second.owner != ::getpid()) {
    ::close(group->second.claimFd);  // the parent's claims stay with the parent's copy
    table.compat.erase(group);
    group = table.compat.end();
  }
  uint16_t result = 0;
  if (group == table.compat.end()) result = TakeClaims(fd, writeLocks, ClaimsOf(access, share));
  if (result == 0 && create == Create::kTruncate && !created && ::ftruncate(fd, 0) != 0)
    result = DosCodeForErrno(errno);
  if (result == 0 && compat && group == table.compat.end()) {
    int claimFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (claimFd < 0)
      result = DosCodeForErrno(errno);
    else
      group = table.compat.emplace(key, CompatGroup{claimFd, 0, ::getpid()}).first;
  }
  if (result != 0) {
    ::close(fd);
    if (created) ::unlink(host.c_str());
    return DosFail(result);
  }
  if (compat) ++group->second.members;

  Handle& h = table.handles[slot];
  h = Handle();
  h.used = true;
  h.fd = fd;
  h.access = access;
  h.writeLocks = writeLocks;
  h.compat = compat;
  h.dev = st.st_dev;
  h.ino = st.st_ino;
  h.owner = ::getpid();
  h.host = host;
  *handle = static_cast<int16_t>(kFirstHandle + slot);
  return 0;
}

// OpenFile's operations over these handles.
int OpenForKernel(const char* hostPath, UINT mode, bool create) {
  int16_t handle = -1;
  uint16_t rc = create ? OpenHandle(hostPath, mode & DOS_SHARE_MASK, Create::kTruncate, &handle)
                       : OpenHandle(hostPath, mode & (DOS_ACCESS_MASK | DOS_SHARE_MASK | 0x80),
                                    Create::kNo, &handle);
  return rc == 0 ? handle : -static_cast<int>(rc);
}

void CloseForKernel(int handle) { Int21Close(static_cast<int16_t>(handle)); }

const WinFileOps kKernelOps = {OpenForKernel, CloseForKernel};

}  // namespace

uint16_t Int21Open(const char* path, uint16_t mode, int16_t* handle) {
  return OpenHandle(DosHostPath(path), mode, Create::kNo, handle);
}

namespace {
uint32_t g_crashAt = 0;   // 0: the crash hook is off
uint32_t g_changes = 0;   // file-changing calls since it was armed
}  // namespace

void Int21ArmCrash(uint32_t n) {
  g_crashAt = n;
  g_changes = 0;
}

uint32_t Int21ChangesCounted() { return g_changes; }

void DosCountChange() {
  if (g_crashAt == 0) return;
  if (++g_changes == g_crashAt) ::_exit(kDosCrashExit);
}

uint16_t Int21Create(const char* path, uint16_t mode, int16_t* handle) {
  DosCountChange();
  return OpenHandle(DosHostPath(path), mode & ~DOS_ACCESS_MASK, Create::kTruncate, handle);
}

uint16_t Int21CreateNew(const char* path, uint16_t mode, int16_t* handle) {
  DosCountChange();
  return OpenHandle(DosHostPath(path), mode & ~DOS_ACCESS_MASK, Create::kNew, handle);
}

void Int21InstallFileOps() { WinSetFileOps(&kKernelOps); }

uint16_t Int21Close(int16_t handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  // What the journal holds back of the file reaches it first, and is flushed.
  uint16_t journalFailure = 0;
  if (JournalFile* file = Journaled(table, h)) {
    if (int err = table.journal->Detach(file)) journalFailure = DosCodeForErrno(err);
  }
  // A handle inherited from the parent shares the parent's description: closing the copy
  // must leave the parent's locks and claims alone.
  bool mine = h->owner == ::getpid();
  if (mine) {
    for (const Range& r : h->locks)
      SetLock(h->fd, F_OFD_SETLK, F_UNLCK, static_cast<off_t>(r.start),
              static_cast<off_t>(r.end - r.start));
  }
  int rc = ::close(h->fd);
  int err = errno;
  if (h->compat && mine) {
    auto group = table.compat.find(std::make_pair(h->dev, h->ino));
    if (group != table.compat.end() && --group->second.members == 0) {
      ::close(group->second.claimFd);
      table.compat.erase(group);
    }
  }
  *h = Handle();
  if (rc != 0 && err != EINTR) return DosFail(DosCodeForErrno(err));
  if (journalFailure != 0) return DosFail(journalFailure);
  return 0;
}

uint16_t Int21Read(int16_t handle, void* buffer, uint32_t count, uint32_t* got) {
  if (got) *got = 0;
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  if (h->access == DOS_WRITE) return DosFail(DOSERR_ACCESS);
  if (count == 0) return 0;
  if (h->cache) {
    // Held alone: no other handle writes or locks the file, and the bytes are at hand.
    const ssize_t n = h->cache->Read(h->fd, h->position, buffer, count);
    if (n < 0) return DosFailErrno();
    h->position += static_cast<uint64_t>(n);
    if (got) *got = static_cast<uint32_t>(n);
    return 0;
  }
  if (uint16_t rc = SeeCommitted(table, h)) return rc;
  // Locks are mandatory: bytes that another handle holds cannot be read.
  if (LockedElsewhere(h->fd, static_cast<off_t>(h->position), count)) return DosFail(DOSERR_LOCK);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(h->fd, static_cast<char*>(buffer) + done, count - done,
                        static_cast<off_t>(h->position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosFailErrno();
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  h->position += done;
  if (got) *got = done;
  return 0;
}

uint16_t Int21Write(int16_t handle, const void* buffer, uint32_t count, uint32_t* put) {
  if (put) *put = 0;
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  if (h->access == DOS_READ) return DosFail(DOSERR_ACCESS);
  if (JournalFile* file = Journaled(table, h)) {
    // Held back for the journal's commit; the handle's cache has the bytes meanwhile.
    if (int err = table.journal->Hold(file, h->position, count ? buffer : nullptr, count)) {
      errno = err;
      return DosFailErrno();
    }
    h->position += count;
    if (put) *put = count;
    return 0;
  }
  if (h->inJournalDir) {
    if (int err = SettleJournalBefore(table, h->host, h)) return DosFail(DosCodeForErrno(err));
  }
  DosCountChange();
  if (count == 0) {
    if (::ftruncate(h->fd, static_cast<off_t>(h->position)) != 0) return DosFailErrno();
    if (h->cache) h->cache->Resized(h->position);
    return 0;
  }
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(h->fd, static_cast<const char*>(buffer) + done, count - done,
                         static_cast<off_t>(h->position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;  // a partial write reports what was written
      return DosFailErrno();
    }
    done += static_cast<uint32_t>(n);
  }
  if (h->cache) h->cache->Wrote(h->position, buffer, done);
  h->position += done;
  if (put) *put = done;
  return 0;
}

uint16_t Int21Seek(int16_t handle, uint32_t offset, int origin, uint32_t* position) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(h->position); break;
    case 2: {
      if (h->cache) {
        base = static_cast<int64_t>(h->cache->Size());
        break;
      }
      if (uint16_t rc = SeeCommitted(table, h)) return rc;
      struct stat st;
      if (::fstat(h->fd, &st) != 0) return DosFailErrno();
      base = st.st_size;
      break;
    }
    default: return DosFail(DOSERR_INVALID_FUNCTION);
  }
  int64_t distance = origin == 0 ? static_cast<int64_t>(offset)
                                 : static_cast<int64_t>(static_cast<int32_t>(offset));
  int64_t target = base + distance;
  if (target < 0 || target > 0xFFFFFFFFll) return DosFail(DOSERR_SEEK);
  h->position = static_cast<uint64_t>(target);
  if (position) *position = static_cast<uint32_t>(target);
  return 0;
}

uint16_t Int21FileSize(int16_t handle, uint32_t* size) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  uint64_t bytes = 0;
  if (h->cache) {
    bytes = h->cache->Size();
  } else {
    if (uint16_t rc = SeeCommitted(table, h)) return rc;
    struct stat st;
    if (::fstat(h->fd, &st) != 0) return DosFailErrno();
    bytes = static_cast<uint64_t>(st.st_size);
  }
  if (size) *size = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  return 0;
}

uint16_t Int21HoldFile(int16_t handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  if (h->cache || h->owner != ::getpid()) return 0;
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return DosFailErrno();
  if (!S_ISREG(st.st_mode)) return 0;
  h->cache = std::make_unique<FileCache>(static_cast<uint64_t>(st.st_size));
  h->journalEpoch = 0;  // the journal may take it now
  return 0;
}

bool Int21IsHeld(int16_t handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  return h != nullptr && h->cache != nullptr;
}

uint16_t Int21Commit(int16_t handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  if (Journaled(table, h)) {
    // One flush of the journal makes every file's held-back writes lasting.
    if (int err = table.journal->Commit()) return DosFail(DosCodeForErrno(err));
    return 0;
  }
  if (::fsync(h->fd) != 0 && errno != EINVAL) return DosFailErrno();
  return 0;
}

uint16_t Int21StartCommit(int16_t handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  if (Journaled(table, h)) return 0;  // its commit flushes the journal alone
  // Not every file system can start write-back on request; the commit that follows still
  // writes everything.
  if (::sync_file_range(h->fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL && errno != ESPIPE &&
      errno != ENOSYS)
    return DosFailErrno();
  return 0;
}

void DosJournalBeforeChange(const std::string& hostPath) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  SettleJournalBefore(table, hostPath);
}

uint16_t Int21JournalOpen(const char* path, const char* const* keep) {
  const std::string host = DosHostPath(path);
  if (host.empty()) return DosFail(DOSERR_PATH_NOT_FOUND);
  std::vector<std::string> names;
  for (; keep && *keep; ++keep) {
    // Only files of the journal's own directory.
    const std::string kept = DosHostPath(*keep);
    if (!kept.empty() && DirectoryOf(kept) == DirectoryOf(host)) names.push_back(kept.substr(kept.rfind('/') + 1));
  }
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.journal) return DosFail(DOSERR_SHARING);
  std::unique_ptr<WriteJournal> journal;
  if (int err = WriteJournal::Open(host, names, &journal))
    return DosFail(err == EBUSY ? static_cast<uint16_t>(DOSERR_SHARING) : DosCodeForErrno(err, host));
  table.journal = std::move(journal);
  ++table.journalEpoch;
  return 0;
}

uint16_t Int21JournalClose() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (!table.journal) return 0;
  const int err = table.journal->Finish();
  // Handles still open write through again: what they held back went in above.
  for (Handle& h : table.handles) h.journal = nullptr;
  table.journal.reset();
  ++table.journalEpoch;
  return err ? DosFail(DosCodeForErrno(err)) : 0;
}

const char* Int21JournalDirectory() {
  thread_local std::string dir;
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  dir = table.journal ? table.journal->Directory() : std::string();
  return table.journal ? dir.c_str() : nullptr;
}

uint16_t Int21JournalPutFile(const char* name, const void* data, uint32_t size, uint16_t mode) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (!table.journal) return DosFail(DOSERR_INVALID_FUNCTION);
  if (int err = table.journal->PutFile(name ? name : "", data, size, mode)) return DosFail(DosCodeForErrno(err));
  return 0;
}

namespace {

// Runs step on the open journal; without one there is nothing to do. 0 or the DOS error.
uint16_t OnJournal(int (WriteJournal::*step)()) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (!table.journal) return 0;
  if (int err = (table.journal.get()->*step)()) return DosFail(DosCodeForErrno(err));
  return 0;
}

}  // namespace

uint16_t Int21JournalCommit() { return OnJournal(&WriteJournal::Commit); }

uint16_t Int21JournalCheckpoint() { return OnJournal(&WriteJournal::Checkpoint); }

uint16_t Int21GetFileTime(int16_t handle, uint16_t* time, uint16_t* date) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return DosFailErrno();
  uint16_t t, d;
  DosPackTime(st.st_mtime, &t, &d);
  if (time) *time = t;
  if (date) *date = d;
  return 0;
}

uint16_t Int21SetFileTime(int16_t handle, uint16_t time, uint16_t date) {
  time_t when;
  if (!DosUnpackTime(time, date, &when)) return DosFail(DOSERR_INVALID_PARAMETER);
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  if (::futimens(h->fd, times) != 0) return DosFailErrno();
  return 0;
}

uint16_t Int21LockRegion(int16_t handle, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  Range range{offset, static_cast<uint64_t>(offset) + length};
  // The kernel lets a description's own locks overlap and merge; DOS refuses them.
  for (const Range& held : h->locks)
    if (range.start < held.end && held.start < range.end) return DosFail(DOSERR_LOCK);
  short type = h->writeLocks ? F_WRLCK : F_RDLCK;
  if (SetLock(h->fd, F_OFD_SETLK, type, static_cast<off_t>(range.start), length) != 0) {
    int err = errno;
    return DosFail(err == EAGAIN || err == EACCES ? static_cast<uint16_t>(DOSERR_LOCK) : DosCodeForErrno(err));
  }
  h->locks.push_back(range);
  return 0;
}

uint16_t Int21UnlockRegion(int16_t handle, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  Handle* h = Find(table, handle);
  if (h == nullptr) return DosFail(DOSERR_BAD_HANDLE);
  uint64_t end = static_cast<uint64_t>(offset) + length;
  for (size_t i = 0; i < h->locks.size(); ++i) {
    if (h->locks[i].start != offset || h->locks[i].end != end) continue;
    if (SetLock(h->fd, F_OFD_SETLK, F_UNLCK, static_cast<off_t>(offset), length) != 0)
      return DosFailErrno();
    h->locks[i] = h->locks.back();
    h->locks.pop_back();
    return 0;
  }
  return DosFail(DOSERR_LOCK);
}
