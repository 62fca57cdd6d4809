#include "journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "filecache.h"
#include "internal.h"

namespace {

constexpr char kMagic[8] = {'B', 'R', 'J', 'N', 'L', 0, 0, 1};
constexpr char kEntryMagic[4] = {'J', 'N', 'E', '1'};
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntryHead = 24;
constexpr uint64_t kMaxJournal = 64ull << 20;  // a larger file is not a journal of ours
enum : uint8_t { kWrite = 1, kSize = 2, kImage = 3, kGone = 4 };

// The low bytes of v, little-endian, at out.
void StoreLE(char* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>(v >> (8 * i));
}
// Little-endian numbers, appended at once (an entry has several per changed run).
template <int kBytes>
void PutLE(std::string* s, uint64_t v) {
  char b[kBytes];
  StoreLE(b, v, kBytes);
  s->append(b, kBytes);
}
void Put32(std::string* s, uint32_t v) { PutLE<4>(s, v); }
void Put64(std::string* s, uint64_t v) { PutLE<8>(s, v); }
uint64_t Get(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

// FNV-1a over 8-byte little-endian words (and the last bytes one by one): an entry of a
// few kilobytes is digested for every commit.
uint64_t Digest(const char* p, size_t n) {
  uint64_t d = 0xcbf29ce484222325ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) std::memcpy(&w, p + i, 8);
    else
      for (int b = 7; b >= 0; --b) w = w << 8 | static_cast<unsigned char>(p[i + static_cast<size_t>(b)]);
    d = (d ^ w) * 0x100000001b3ull;
    d ^= d >> 29;
  }
  for (; i < n; ++i) d = (d ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
  return d;
}

// A plain file name of the directory, the only names the journal writes or replays.
bool PlainName(const std::string& name) {
  return !name.empty() && name.size() < 256 && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

int WriteAllAt(int fd, const char* p, size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    p += put;
    n -= static_cast<size_t>(put);
    at += static_cast<uint64_t>(put);
  }
  return 0;
}

int ReadAll(int fd, std::string* out, uint64_t limit) {
  char chunk[65536];
  uint64_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    out->append(chunk, static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
    if (at > limit) return EFBIG;
  }
}

int Sync(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL ? 0 : errno; }

void AddRecordHead(std::string* s, uint8_t kind, const std::string& name) {
  s->push_back(static_cast<char>(kind));
  s->push_back(static_cast<char>(name.size()));
  *s += name;
}

// Fills in the head of the entry at *s + at, whose payload is the rest of s: the
// generation, the sequence number, the length and the digest.
void SealEntry(std::string* s, size_t at, uint32_t generation, uint32_t sequence) {
  const size_t length = s->size() - at - kEntryHead;
  char* head = s->data() + at;
  std::memcpy(head, kEntryMagic, 4);
  StoreLE(head + 4, generation, 4);
  StoreLE(head + 8, sequence, 4);
  StoreLE(head + 12, length, 4);
  StoreLE(head + 16, Digest(s->data() + at + kEntryHead, length), 8);
}

int64_t NowMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int WriteJournal::Open(const std::string& path, const std::vector<std::string>& keep,
                       std::unique_ptr<WriteJournal>* out) {
  std::unique_ptr<WriteJournal> j(new WriteJournal);
  const size_t slash = path.rfind('/');
  j->m_path = path;
  j->m_dir = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!PlainName(name)) return EINVAL;
  for (const std::string& k : keep)
    if (PlainName(k)) j->m_keep.push_back(k);
  j->m_dirFd = ::open(j->m_dir.empty() ? "." : j->m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (j->m_dirFd < 0) return errno;
  j->m_fd = ::openat(j->m_dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (j->m_fd < 0) return errno;
  // One journal per directory at a time: another program's live journal is neither
  // replayed nor overwritten.
  if (::flock(j->m_fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
  struct stat st;
  if (::fstat(j->m_fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;

  // Replays the entries of the generation the header names, up to the first that does
  // not hold together.
  std::string bytes;
  if (static_cast<uint64_t>(st.st_size) <= kMaxJournal && ReadAll(j->m_fd, &bytes, kMaxJournal) == 0 &&
      bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kMagic, 8) == 0) {
    j->m_generation = static_cast<uint32_t>(Get(bytes, 8, 4));
    std::map<std::string, int> open;  // files replayed into, by name
    auto fileFor = [&](const std::string& file, uint64_t dev, uint64_t ino) -> int {
      auto it = open.find(file);
      if (it == open.end()) {
        const int fd = ::openat(j->m_dirFd, file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        it = open.emplace(file, fd).first;
      }
      struct stat fs;
      // Only the file that was written: one that another took the place of is left alone.
      if (it->second < 0 || ::fstat(it->second, &fs) != 0 || static_cast<uint64_t>(fs.st_dev) != dev ||
          static_cast<uint64_t>(fs.st_ino) != ino)
        return -1;
      return it->second;
    };
    size_t at = kHeaderSize;
    for (uint32_t sequence = 0;; ++sequence) {
      if (at + kEntryHead > bytes.size() || std::memcmp(bytes.data() + at, kEntryMagic, 4) != 0 ||
          Get(bytes, at + 4, 4) != j->m_generation || Get(bytes, at + 8, 4) != sequence)
        break;
      const uint64_t length = Get(bytes, at + 12, 4);
      if (at + kEntryHead + length > bytes.size() ||
          Get(bytes, at + 16, 8) != Digest(bytes.data() + at + kEntryHead, static_cast<size_t>(length)))
        break;
      const std::string payload = bytes.substr(at + kEntryHead, static_cast<size_t>(length));
      at += kEntryHead + static_cast<size_t>(length);
      for (size_t r = 0; r + 2 <= payload.size();) {
        const uint8_t kind = static_cast<uint8_t>(payload[r]);
        const size_t nameLength = static_cast<unsigned char>(payload[r + 1]);
        if (r + 2 + nameLength > payload.size()) break;
        const std::string file = payload.substr(r + 2, nameLength);
        r += 2 + nameLength;
        if (!PlainName(file)) break;
        if (kind == kWrite || kind == kSize) {
          const size_t fixed = kind == kWrite ? 24 : 20;
          if (r + fixed > payload.size()) break;
          const uint64_t dev = Get(payload, r, 8), ino = Get(payload, r + 8, 8);
          const uint64_t pos = Get(payload, r + 16, 4);
          const uint64_t n = kind == kWrite ? Get(payload, r + 20, 4) : 0;
          if (r + fixed + n > payload.size()) break;
          const int fd = fileFor(file, dev, ino);
          if (fd >= 0) {
            if (kind == kWrite) WriteAllAt(fd, payload.data() + r + fixed, static_cast<size_t>(n), pos);
            else if (::ftruncate(fd, static_cast<off_t>(pos)) != 0) {
            }
          }
          r += fixed + static_cast<size_t>(n);
        } else if (kind == kImage) {
          if (r + 6 > payload.size()) break;
          const uint64_t n = Get(payload, r, 4);
          if (r + 6 + n > payload.size()) break;
          Image image;
          image.mode = static_cast<mode_t>(Get(payload, r + 4, 2) & 0777);
          image.bytes = payload.substr(r + 6, static_cast<size_t>(n));
          j->m_current[file] = image;
          r += 6 + static_cast<size_t>(n);
        } else if (kind == kGone) {
          Image image;
          image.gone = true;
          j->m_current[file] = image;
        } else {
          break;
        }
      }
    }
    for (const auto& [file, fd] : open) {
      if (fd < 0) continue;
      ::fsync(fd);
      ::close(fd);
    }
    // The files the journal keeps images of, as the last lasting entry left them.
    for (const auto& [file, image] : j->m_current) {
      j->WriteImage(file, image);
      if (std::find(j->m_keep.begin(), j->m_keep.end(), file) == j->m_keep.end()) j->m_keep.push_back(file);
    }
    for (const auto& [file, fd] : j->m_keptFds) ::fsync(fd);
    ::fsync(j->m_dirFd);
  }
  // The kept files the journal held nothing of are taken as they are.
  for (const std::string& k : j->m_keep) {
    if (j->m_current.count(k)) continue;
    Image image;
    const int fd = ::openat(j->m_dirFd, k.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat ks;
    if (fd < 0) {
      image.gone = true;
    } else {
      if (ReadAll(fd, &image.bytes, kMaxJournal) != 0 || ::fstat(fd, &ks) != 0) image.gone = true;
      else image.mode = ks.st_mode & 0777;
      ::close(fd);
    }
    j->m_current[k] = image;
  }
  if (const int rc = j->Reset()) return rc;
  *out = std::move(j);
  return 0;
}

WriteJournal::~WriteJournal() {
  for (const auto& [name, fd] : m_keptFds) ::close(fd);
  if (m_fd >= 0) ::close(m_fd);
  if (m_dirFd >= 0) ::close(m_dirFd);
}

int WriteJournal::WriteImage(const std::string& name, const Image& image) {
  auto kept = m_keptFds.find(name);
  if (image.gone) {
    if (kept != m_keptFds.end()) {
      ::close(kept->second);
      m_keptFds.erase(kept);
    }
    m_keptSizes.erase(name);
    DosCountChange();
    return ::unlinkat(m_dirFd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  }
  if (kept == m_keptFds.end()) {
    // A file made here is empty; one that was there has its size looked up below.
    int fd = ::openat(m_dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, image.mode);
    if (fd >= 0) m_keptSizes[name] = 0;
    else if (errno == EEXIST) fd = ::openat(m_dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    kept = m_keptFds.emplace(name, fd).first;
  }
  // One write of the whole content, then the end put right where it shrank: a stop in
  // between is mended from the journal by the next open.
  DosCountChange();
  if (const int rc = WriteAllAt(kept->second, image.bytes.data(), image.bytes.size(), 0)) {
    m_keptSizes.erase(name);
    return rc;
  }
  auto size = m_keptSizes.find(name);
  if (size == m_keptSizes.end()) {
    struct stat st;
    if (::fstat(kept->second, &st) != 0) return errno;
    size = m_keptSizes.emplace(name, static_cast<uint64_t>(st.st_size)).first;
  }
  if (size->second > image.bytes.size()) {
    DosCountChange();
    if (::ftruncate(kept->second, static_cast<off_t>(image.bytes.size())) != 0) {
      m_keptSizes.erase(size);
      return errno;
    }
  }
  size->second = image.bytes.size();
  return 0;
}

bool WriteJournal::Covers(const std::string& name) const {
  for (const auto& f : m_files)
    if (f->name == name) return true;
  return std::find(m_keep.begin(), m_keep.end(), name) != m_keep.end();
}

bool WriteJournal::CoversFile(dev_t dev, ino_t ino) const {
  for (const auto& f : m_files)
    if (f->dev == dev && f->ino == ino) return true;
  return false;
}

JournalFile* WriteJournal::Attach(const std::string& name, dev_t dev, ino_t ino, int fd, FileCache* cache) {
  JournalFile* file = nullptr;
  for (auto& f : m_files)
    if (f->dev == dev && f->ino == ino) file = f.get();
  if (!file) {
    m_files.push_back(std::make_unique<JournalFile>());
    file = m_files.back().get();
    file->dev = dev;
    file->ino = ino;
  }
  file->name = name;
  file->fd = fd;
  file->cache = cache;
  return file;
}

int WriteJournal::Detach(JournalFile* file) {
  int rc = 0;
  for (const Op& op : m_ops)
    if (op.file == file) {
      rc = Commit();
      break;
    }
  // Once the handle is closed another program may change the file: nothing the journal
  // holds of it may be replayed over that, so the journal is emptied into the files.
  if (file->applied && file->fd >= 0) {
    if (const int err = Checkpoint(); err != 0 && rc == 0) rc = err;
  }
  if (file->applied && file->fd >= 0 && !file->Pending()) {
    if (::fsync(file->fd) != 0 && rc == 0) rc = errno;
    file->applied = false;
  }
  // What could not be written goes in by name later (ApplyFile), or by the next open.
  file->fd = -1;
  file->cache = nullptr;
  return rc;
}

int WriteJournal::Hold(JournalFile* file, uint64_t pos, const void* data, size_t n) {
  const size_t runBegin = m_runs.size(), bytesBefore = m_runBytes.size();
  if (data) {
    // What the bytes were: the journal and the file get only the runs that change (a page
    // is written whole for a key or two). Bytes are compared eight at a time, and runs
    // less than kRunGap bytes apart go as one.
    // The buffer only grows: filling it anew for every write cost as much as comparing.
    std::string& before = m_before;
    if (before.size() < n) before.resize(n);
    const ssize_t read = file->cache->Read(file->fd, pos, before.data(), n);
    if (read < 0) return errno;
    const size_t had = static_cast<size_t>(read);
    const char* p = static_cast<const char*>(data);
    auto same = [&](size_t at, size_t len) {
      if (at + len > had) return false;
      if (len < 8) return std::memcmp(before.data() + at, p + at, len) == 0;
      uint64_t a, b;
      std::memcpy(&a, before.data() + at, 8);
      std::memcpy(&b, p + at, 8);
      return a == b;
    };
    auto addRun = [&](size_t from, size_t to) {
      m_runs.push_back(Run{pos + from, m_runBytes.size(), to - from});
      m_runBytes.append(p + from, to - from);
    };
    size_t runStart = 0, runEnd = 0;
    bool inRun = false;
    for (size_t at = 0; at < n; at += 8) {
      // Sixty-four equal bytes are eight equal words: passed over at once.
      while (at + 64 <= had && std::memcmp(before.data() + at, p + at, 64) == 0) at += 64;
      if (at >= n) break;
      const size_t len = std::min<size_t>(8, n - at);
      if (same(at, len)) continue;
      if (inRun && at - runEnd > kRunGap) {
        addRun(runStart, runEnd);
        inRun = false;
      }
      if (!inRun) runStart = at;
      inRun = true;
      runEnd = at + len;
    }
    if (inRun) addRun(runStart, runEnd);
    if (file->cache->Hold(file->fd, pos, data, n) != 0) {
      const int err = errno;
      m_runs.resize(runBegin);
      m_runBytes.resize(bytesBefore);
      return err;
    }
  } else {
    file->cache->HoldResize(pos);
  }
  // A write that continues the one before it is made with it.
  Op* last = m_ops.empty() ? nullptr : &m_ops.back();
  if (last && data && !last->resize && last->file == file && last->end == pos) {
    last->end += n;
    last->runEnd = m_runs.size();
  } else {
    m_ops.push_back(Op{file, data == nullptr, pos, pos + n, runBegin, m_runs.size()});
  }
  m_heldBytes += n;
  if (m_heldBytes > kMaxHeldBytes) return Commit();
  return 0;
}

int WriteJournal::PutFile(const std::string& name, const void* data, size_t size, mode_t mode) {
  if (!PlainName(name)) return EINVAL;
  Image image;
  image.gone = data == nullptr;
  image.mode = mode & 0777;
  if (data) image.bytes.assign(static_cast<const char*>(data), size);
  if (const int rc = WriteImage(name, image)) return rc;
  m_images[name] = std::move(image);
  if (std::find(m_keep.begin(), m_keep.end(), name) == m_keep.end()) m_keep.push_back(name);
  return 0;
}

void WriteJournal::AddImage(std::string* s, const std::string& name, const Image& image) {
  AddRecordHead(s, image.gone ? kGone : kImage, name);
  if (image.gone) return;
  Put32(s, static_cast<uint32_t>(image.bytes.size()));
  s->push_back(static_cast<char>(image.mode & 0xFF));
  s->push_back(static_cast<char>(image.mode >> 8));
  *s += image.bytes;
}

void WriteJournal::Encode(std::string* s) const {
  for (const auto& [name, image] : m_images) AddImage(s, name, image);
  auto head = [s](uint8_t kind, const JournalFile* file, uint64_t pos) {
    AddRecordHead(s, kind, file->name);
    Put64(s, static_cast<uint64_t>(file->dev));
    Put64(s, static_cast<uint64_t>(file->ino));
    Put32(s, static_cast<uint32_t>(pos));
  };
  for (const Op& op : m_ops) {
    if (op.resize) {
      head(kSize, op.file, op.pos);
      continue;
    }
    for (size_t r = op.runBegin; r < op.runEnd; ++r) {
      const Run& run = m_runs[r];
      head(kWrite, op.file, run.at);
      Put32(s, static_cast<uint32_t>(run.length));
      s->append(m_runBytes, run.offset, run.length);
    }
  }
}

bool WriteJournal::PendingFor(dev_t dev, ino_t ino) const {
  for (const JournalFile* f : m_pendingFiles)
    if (f->dev == dev && f->ino == ino) return true;
  return false;
}

void WriteJournal::AddRange(JournalFile* file, uint64_t pos, const char* data, size_t n, size_t gap) {
  auto& ranges = file->pending;
  const uint64_t end = pos + n;
  // The ranges it joins: those that end no more than gap bytes before it and start no
  // more than gap bytes after it.
  auto first = ranges.upper_bound(pos);
  if (first != ranges.begin()) {
    auto before = std::prev(first);
    if (before->first + before->second.size() + gap >= pos) first = before;
  }
  auto last = first;
  uint64_t lo = pos, hi = end;
  size_t joined = 0;
  for (; last != ranges.end() && last->first <= end + gap; ++last) {
    lo = std::min(lo, last->first);
    hi = std::max<uint64_t>(hi, last->first + last->second.size());
    joined += last->second.size();
  }
  if (first == last) {
    ranges.emplace(pos, std::string(data, n));
    m_pendingBytes += n;
    return;
  }
  // One string from lo to hi: the first range's grown in place when it starts at lo.
  std::string bytes;
  if (first->first == lo) bytes.swap(first->second);
  const uint64_t kept = lo + bytes.size();  // bytes before this are in place already
  bytes.resize(static_cast<size_t>(hi - lo));
  // The holes between the ranges and the new bytes: the cache holds the file's bytes
  // there, or the committed ones.
  uint64_t covered = lo;
  bool whole = true, placed = false;
  auto fill = [&](uint64_t upto) {
    if (upto <= covered) return;
    const size_t len = static_cast<size_t>(upto - covered);
    if (!file->cache ||
        file->cache->Read(file->fd, covered, bytes.data() + (covered - lo), len) != static_cast<ssize_t>(len))
      whole = false;
  };
  for (auto it = first; it != last; ++it) {
    if (!placed && pos <= it->first) {
      fill(pos);
      covered = std::max(covered, end);
      placed = true;
    }
    fill(it->first);
    if (it->first >= kept) std::memcpy(bytes.data() + (it->first - lo), it->second.data(), it->second.size());
    covered = std::max<uint64_t>(covered, it->first < kept ? kept : it->first + it->second.size());
  }
  if (!placed) fill(pos);
  if (!whole) {
    // The gap could not be read: the ranges are put back and joined only where they touch.
    if (first->first == lo) {
      bytes.resize(static_cast<size_t>(kept - lo));
      first->second.swap(bytes);
    }
    AddRange(file, pos, data, n, 0);
    return;
  }
  std::memcpy(bytes.data() + (pos - lo), data, n);
  m_pendingBytes = m_pendingBytes - joined + bytes.size();
  if (first->first == lo) {
    first->second.swap(bytes);
    ranges.erase(std::next(first), last);
  } else {
    ranges.erase(first, last);
    ranges.emplace(lo, std::move(bytes));
  }
}

void WriteJournal::AddPending() {
  for (const Op& op : m_ops) {
    JournalFile* file = op.file;
    if (!op.resize && op.runBegin == op.runEnd) continue;  // changes nothing
    if (!file->Pending()) {
      if (m_pendingFiles.empty()) m_pendingSinceMs = NowMs();
      m_pendingFiles.push_back(file);
      // The file's first change goes in as it was made, before the others.
      file->hasFirst = true;
      file->firstCut = op.resize;
      file->firstPos = op.resize ? op.pos : m_runs[op.runBegin].at;
      // Its first run, as it was made.
      if (op.resize) file->firstBytes.clear();
      else file->firstBytes.assign(m_runBytes, m_runs[op.runBegin].offset, m_runs[op.runBegin].length);
    }
    file->applied = true;
    if (op.resize) {
      // Ranges past the cut end at it; the file is cut first when they go in.
      auto& ranges = file->pending;
      for (auto it = ranges.lower_bound(op.pos); it != ranges.end();) {
        m_pendingBytes -= it->second.size();
        it = ranges.erase(it);
      }
      if (!ranges.empty()) {
        auto last = std::prev(ranges.end());
        const uint64_t end = last->first + last->second.size();
        if (end > op.pos) {
          m_pendingBytes -= static_cast<size_t>(end - op.pos);
          last->second.resize(static_cast<size_t>(op.pos - last->first));
        }
      }
      file->cutTo = std::min(file->cutTo, op.pos);
      file->sizeDue = true;
      file->sizeAfter = op.pos;
      continue;
    }
    for (size_t r = op.runBegin; r < op.runEnd; ++r) {
      const Run& run = m_runs[r];
      AddRange(file, run.at, m_runBytes.data() + run.offset, run.length, file->cache ? kMergeGap : 0);
      if (file->sizeDue) file->sizeAfter = std::max<uint64_t>(file->sizeAfter, run.at + run.length);
    }
  }
  // A cache that holds nothing the file lacks may drop its blocks again.
  for (const Op& op : m_ops)
    if (op.file->cache && !op.file->Pending()) op.file->cache->Release();
  m_ops.clear();
  m_runs.clear();
  m_runBytes.clear();
  m_heldBytes = 0;
}

int WriteJournal::ApplyFile(JournalFile* file) {
  int fd = file->fd;
  if (fd < 0) {
    // Its handle closed before its writes could go in: only into the file that was written.
    fd = ::openat(m_dirFd, file->name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != file->dev || st.st_ino != file->ino) {
      const int err = fd < 0 && errno != ENOENT ? errno : 0;
      if (fd >= 0) ::close(fd);
      if (err != 0) return err;
      for (const auto& [at, bytes] : file->pending) m_pendingBytes -= bytes.size();
      file->pending.clear();
      file->hasFirst = file->sizeDue = false;
      file->cutTo = UINT64_MAX;
      return 0;
    }
  }
  int rc = 0;
  if (file->hasFirst) {
    DosCountChange();
    if (file->firstCut) rc = ::ftruncate(fd, static_cast<off_t>(file->firstPos)) == 0 ? 0 : errno;
    else rc = WriteAllAt(fd, file->firstBytes.data(), file->firstBytes.size(), file->firstPos);
    if (rc == 0) {
      file->hasFirst = false;
      file->firstBytes.clear();
    }
  }
  if (rc == 0 && file->cutTo != UINT64_MAX) {
    DosCountChange();
    rc = ::ftruncate(fd, static_cast<off_t>(file->cutTo)) == 0 ? 0 : errno;
    if (rc == 0) file->cutTo = UINT64_MAX;
  }
  // From the end back to the start: a file's header goes in last.
  auto& ranges = file->pending;
  while (rc == 0 && !ranges.empty()) {
    auto last = std::prev(ranges.end());
    DosCountChange();
    rc = WriteAllAt(fd, last->second.data(), last->second.size(), last->first);
    if (rc != 0) break;
    m_pendingBytes -= last->second.size();
    ranges.erase(last);
  }
  if (rc == 0 && file->sizeDue) {
    DosCountChange();
    rc = ::ftruncate(fd, static_cast<off_t>(file->sizeAfter)) == 0 ? 0 : errno;
    if (rc == 0) file->sizeDue = false;
  }
  if (fd != file->fd) {
    // Not to be flushed by the checkpoint: no handle of it is left.
    if (rc == 0 && ::fsync(fd) != 0) rc = errno;
    ::close(fd);
  } else if (rc == 0 && file->cache) {
    bool holding = false;  // uncommitted writes of its own are still in the cache
    for (const Op& op : m_ops) holding = holding || op.file == file;
    if (!holding) file->cache->Release();
  }
  return rc;
}

int WriteJournal::ApplyPending() {
  int rc = 0;
  size_t done = 0;
  for (; done < m_pendingFiles.size(); ++done)
    if ((rc = ApplyFile(m_pendingFiles[done])) != 0) break;
  // The entries are lasting: what was not written is tried again at the next occasion.
  m_pendingFiles.erase(m_pendingFiles.begin(), m_pendingFiles.begin() + static_cast<std::ptrdiff_t>(done));
  if (m_pendingFiles.empty()) m_pendingBytes = 0;
  return rc;
}

int WriteJournal::Commit() {
  if (m_ops.empty() && m_images.empty()) return 0;
  // Writes that change nothing need no entry.
  m_entry.assign(kEntryHead, '\0');
  Encode(&m_entry);
  if (m_entry.size() > kEntryHead) {
    SealEntry(&m_entry, 0, m_generation, m_sequence);
    DosCountChange();
    if (const int rc = WriteAllAt(m_fd, m_entry.data(), m_entry.size(), m_end)) return rc;
    if (const int rc = Sync(m_fd)) return rc;
    m_end += m_entry.size();
    ++m_sequence;
    ++m_entries;
  }
  for (auto& [name, image] : m_images) m_current[name] = std::move(image);
  m_images.clear();
  AddPending();
  if (!m_pendingFiles.empty() &&
      (m_pendingBytes > kMaxPendingBytes || NowMs() - m_pendingSinceMs >= kMaxPendingAgeMs)) {
    if (const int rc = ApplyPending()) return rc;
  }
  if (m_end > kCheckpointBytes) return Checkpoint();
  return 0;
}

int WriteJournal::Checkpoint() {
  if (const int rc = Commit()) return rc;
  if (m_entries == 0) return 0;
  if (const int rc = ApplyPending()) return rc;
  int rc = 0;
  for (auto& f : m_files) {
    if (!f->applied || f->fd < 0) continue;
    if (::fsync(f->fd) != 0 && rc == 0) rc = errno;
    f->applied = false;
  }
  for (const auto& [name, fd] : m_keptFds)
    if (::fsync(fd) != 0 && rc == 0) rc = errno;
  if (::fsync(m_dirFd) != 0 && rc == 0 && errno != EINVAL) rc = errno;
  if (rc != 0) return rc;
  return Reset();
}

int WriteJournal::Finish() {
  if (const int rc = Checkpoint()) return rc;
  m_current.clear();
  return Reset();
}

int WriteJournal::Reset() {
  ++m_generation;
  std::string head(kMagic, 8);
  Put32(&head, m_generation);
  head.resize(kHeaderSize, '\0');
  // The images of the kept files open the generation, so that a kept file changed in
  // place can always be put back as the last lasting entry had it.
  head.resize(kHeaderSize + kEntryHead);
  for (const auto& [name, image] : m_current) AddImage(&head, name, image);
  m_sequence = 0;
  m_end = 0;
  SealEntry(&head, kHeaderSize, m_generation, m_sequence);
  DosCountChange();
  if (const int rc = WriteAllAt(m_fd, head.data(), head.size(), 0)) return rc;
  struct stat st;
  // A journal grown far past its usual size is cut back.
  if (::fstat(m_fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > 2 * kCheckpointBytes &&
      ::ftruncate(m_fd, static_cast<off_t>(head.size())) != 0)
    return errno;
  if (const int rc = Sync(m_fd)) return rc;
  m_end = head.size();
  m_sequence = 1;
  m_entries = 0;
  return 0;
}
