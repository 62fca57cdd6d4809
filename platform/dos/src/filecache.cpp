/*
 * Keeps a file's contents in fixed-size blocks so that reads can be answered from memory, with
 * missing blocks loaded on demand through the caller's descriptor. A map owns the blocks, a list
 * orders them by last use for eviction, and a small table of recent lookups shortcuts the map.
 * Changes arrive in two ways: some only refresh blocks already cached, others are held here and
 * pin their blocks until Release. The cached size, not the file's own, decides where reads end.
 */
#include "filecache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

// The table keeps raw pointers into m_blocks, so this must run before a block is erased, or Find
// could return a dangling one. UINT64_MAX clears every slot.
void FileCache::Forget(uint64_t index) {
  if (index == UINT64_MAX) {
    m_recent.fill(Recent{});
  } else if (m_recent[index % kRecent].index == index) {
    m_recent[index % kRecent] = Recent{};
  }
}

FileCache::Block* FileCache::Find(uint64_t index) {
  Recent& r = m_recent[index % kRecent];
  if (r.index == index) return r.block;
  auto it = m_blocks.find(index);
  if (it == m_blocks.end()) return nullptr;
  r = Recent{index, &it->second};
  return r.block;
}

// Returns the block, loading it if absent, or null with errno set when the read fails.
FileCache::Block* FileCache::Get(int fd, uint64_t index) {
  if (Block* b = Find(index)) {
    // A run of reads and writes on one block leaves it first.
    if (b->lru != m_lru.begin()) m_lru.splice(m_lru.begin(), m_lru, b->lru);
    return b;
  }
  if (m_blocks.size() >= kMaxBlocks) {
    // The least recently used block that holds nothing the file lacks.
    for (auto victim = m_lru.rbegin(); victim != m_lru.rend(); ++victim) {
      auto found = m_blocks.find(*victim);
      // A pinned block is the only copy of held bytes. When every block is pinned nothing is
      // evicted and the cache grows past kMaxBlocks.
      if (found->second.pinned) continue;
      Forget(*victim);
      // A reverse iterator's base() is one element further on, so next(victim).base() points at
      // the victim itself.
      m_lru.erase(std::next(victim).base());
      m_blocks.erase(found);
      break;
    }
  }
  Block& b = m_blocks[index];
  // Bytes the file does not hold (past its end, or a gap) read as zeros.
  b.data.fill(0);
  const uint64_t start = index * kBlockSize;
  // Below m_size but past m_fileLimit the file may still have bytes that a held truncation cut
  // off; stopping here leaves zeros instead.
  const uint64_t end = std::min(m_size, m_fileLimit);
  size_t done = 0;
  while (start + done < end && done < kBlockSize) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockSize - done, end - (start + done)));
    const ssize_t n = ::pread(fd, b.data.data() + done, want, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The block is not in m_lru yet, so only the map entry is undone; errno is saved across that
      // for the caller.
      const int err = errno;
      Forget(index);
      m_blocks.erase(index);
      errno = err;
      return nullptr;
    }
    // The file can be shorter than m_size while an extending write is held; the rest stays zero.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  m_lru.push_front(index);
  b.lru = m_lru.begin();
  return &b;
}

ssize_t FileCache::Read(int fd, uint64_t pos, void* out, size_t count) {
  if (pos >= m_size) return 0;
  // With 30 bytes left before m_size, a request for 100 returns 30.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, m_size - pos));
  size_t done = 0;
  while (done < n) {
    const uint64_t at = pos + done;
    Block* b = Get(fd, at / kBlockSize);
    if (!b) return -1;
    const size_t offset = static_cast<size_t>(at % kBlockSize);
    const size_t part = std::min(n - done, static_cast<size_t>(kBlockSize) - offset);
    std::memcpy(static_cast<char*>(out) + done, b->data.data() + offset, part);
    done += part;
  }
  return static_cast<ssize_t>(n);
}

void FileCache::Wrote(uint64_t pos, const void* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    const uint64_t at = pos + done;
    const size_t offset = static_cast<size_t>(at % kBlockSize);
    const size_t part = std::min(n - done, static_cast<size_t>(kBlockSize) - offset);
    // Blocks that are not cached are skipped, so the file itself must supply these bytes when Get
    // loads them later.
    if (Block* b = Find(at / kBlockSize)) std::memcpy(b->data.data() + offset, static_cast<const char*>(data) + done, part);
    done += part;
  }
  m_size = std::max(m_size, pos + n);
}

void FileCache::Resized(uint64_t size) {
  // Blocks wholly past the new end go; the one that holds it keeps its bytes before it
  // (which the file may not have yet) and zeros after it, as the file will.
  Forget(UINT64_MAX);
  for (auto it = m_blocks.begin(); it != m_blocks.end();) {
    const uint64_t start = it->first * kBlockSize;
    if (start >= size) {
      m_lru.erase(it->second.lru);
      it = m_blocks.erase(it);
      continue;
    }
    if (start + kBlockSize > size) {
      const size_t keep = static_cast<size_t>(size - start);
      std::memset(it->second.data.data() + keep, 0, kBlockSize - keep);
    }
    ++it;
  }
  m_size = size;
}

void FileCache::HoldResize(uint64_t size) {
  Resized(size);
  // The limit only falls until Release: held sizes of 100 and then 500 leave it at 100, so bytes
  // 100 to 499 load as zeros, not as old file data.
  m_fileLimit = std::min(m_fileLimit, size);
}

int FileCache::Hold(int fd, uint64_t pos, const void* data, size_t n) {
  // Every block is read before any takes a byte, so that a failed read changes nothing.
  for (uint64_t index = pos / kBlockSize; n > 0 && index <= (pos + n - 1) / kBlockSize; ++index)
    if (!Get(fd, index)) return -1;
  size_t done = 0;
  while (done < n) {
    const uint64_t at = pos + done;
    const size_t offset = static_cast<size_t>(at % kBlockSize);
    const size_t part = std::min(n - done, static_cast<size_t>(kBlockSize) - offset);
    Block& b = *Find(at / kBlockSize);
    std::memcpy(b.data.data() + offset, static_cast<const char*>(data) + done, part);
    // The flag lists a block once however often it is written.
    if (!b.pinned) {
      b.pinned = true;
      m_pinned.push_back(at / kBlockSize);
    }
    done += part;
  }
  m_size = std::max(m_size, pos + n);
  return 0;
}

// Blocks may be evicted and reloaded from the file after this, so what was held must be readable
// there first.
void FileCache::Release() {
  for (uint64_t index : m_pinned) {
    auto it = m_blocks.find(index);
    // Resized may have dropped a pinned block while its index stayed in m_pinned.
    if (it != m_blocks.end()) it->second.pinned = false;
  }
  m_pinned.clear();
  m_fileLimit = UINT64_MAX;
}
