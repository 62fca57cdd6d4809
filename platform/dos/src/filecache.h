// The bytes of a file that one handle holds alone, kept in memory in 4 KB blocks.
//
// A caller that holds a file so that no other program or handle writes it (the database
// layer's tables opened without sharing) lets its handle keep what it has read and
// written: reads are then served from the blocks the handle already holds, and the file
// size from the size the handle has seen. Writes still go to the file at once; the cache
// only copies them into the blocks it holds. Blocks are dropped least recently used first
// when more than kMaxBlocks are held.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <list>
#include <unordered_map>

class FileCache {
 public:
  static constexpr uint64_t kBlockSize = 4096;
  static constexpr size_t kMaxBlocks = 1024;

  // REQUIRES: size is the file's size now.
  explicit FileCache(uint64_t size) : m_size(size) {}
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  uint64_t Size() const { return m_size; }
  // Copies up to count bytes at pos into out (fewer at the end of the file), reading the
  // blocks it does not hold from fd; the bytes copied, or -1 with errno set.
  ssize_t Read(int fd, uint64_t pos, void* out, size_t count);
  // After n bytes of data were written to the file at pos: the blocks held take them, and
  // the size grows to cover them.
  void Wrote(uint64_t pos, const void* data, size_t n);
  // After the file was cut or extended to size.
  void Resized(uint64_t size);

 private:
  struct Block {
    std::array<char, kBlockSize> data;
    std::list<uint64_t>::iterator lru;  // position in m_lru
  };
  // The block of number index, read from fd when it is not held; nullptr with errno set
  // when the read failed.
  Block* Get(int fd, uint64_t index);

  uint64_t m_size;
  std::unordered_map<uint64_t, Block> m_blocks;
  std::list<uint64_t> m_lru;  // block numbers, most recently used first
};
