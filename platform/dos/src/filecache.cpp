#include "filecache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

FileCache::Block* FileCache::Get(int fd, uint64_t index) {
  auto it = m_blocks.find(index);
  if (it != m_blocks.end()) {
    m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
    return &it->second;
  }
  if (m_blocks.size() >= kMaxBlocks) {
    m_blocks.erase(m_lru.back());
    m_lru.pop_back();
  }
  Block& b = m_blocks[index];
  // Bytes the file does not hold (past its end, or a gap) read as zeros.
  b.data.fill(0);
  const uint64_t start = index * kBlockSize;
  size_t done = 0;
  while (start + done < m_size && done < kBlockSize) {
    const ssize_t n = ::pread(fd, b.data.data() + done, kBlockSize - done, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      m_blocks.erase(index);
      errno = err;
      return nullptr;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  m_lru.push_front(index);
  b.lru = m_lru.begin();
  return &b;
}

ssize_t FileCache::Read(int fd, uint64_t pos, void* out, size_t count) {
  if (pos >= m_size) return 0;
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
    auto it = m_blocks.find(at / kBlockSize);
    if (it != m_blocks.end()) std::memcpy(it->second.data.data() + offset, static_cast<const char*>(data) + done, part);
    done += part;
  }
  m_size = std::max(m_size, pos + n);
}

void FileCache::Resized(uint64_t size) {
  // Blocks from the new end on are dropped: a later extension must read as zeros.
  for (auto it = m_blocks.begin(); it != m_blocks.end();) {
    if ((it->first + 1) * kBlockSize > size) {
      m_lru.erase(it->second.lru);
      it = m_blocks.erase(it);
    } else {
      ++it;
    }
  }
  m_size = size;
}
