// The .MDX file: layout, validation, B-tree maintenance and the tag operations.
//
// The file is a sequence of 512-byte pages. Page numbers address everything; a block (a
// tag header or a B-tree node) is one or more pages long (the block size, 1024 bytes in the
// files this engine writes). All numbers are little-endian.
//
// File header, page 0:
//   offset size
//      0    1  version, 2
//      1    3  date of creation: year - 1900, month, day
//      4   16  name of the table without extension, NUL-padded
//     20    2  block size in pages
//     22    2  block size in bytes
//     24    1  production flag (1: the index that the table's header names)
//     25    1  entries of the tag table (48)
//     26    1  length of a tag table entry (32)
//     28    2  tags in use (at most 47)
//     32    4  next page to allocate: the file's length in pages
//     36    4  first page of the free list, 0 when empty
//     44    3  date of the last update
//    544  ...  tag table, 32 bytes per entry:
//                0  4  page of the tag header
//                4 11  tag name, upper case, NUL-padded
//               15  1  0x10 when the key is a single field, else 0
//               16  3  tag threads (0)
//               19  1  2
//               20  1  key type: 'C', 'N' or 'D'
// The tag table ends before page 4, where the first block begins.
//
// Tag header, one block:
//      0    4  page of the root node
//      8    1  key format: 0x08 descending, 0x40 unique
//      9    1  key type
//     12    2  key length: C 1 to 100, N 12, D 8
//     14    2  most keys a node holds
//     18    2  length of a node entry: 4 + key length, rounded up to 4
//     23    1  0x40 for a unique tag
//     24  220  key expression, NUL-terminated
//    246    1  1 when the tag has a FOR condition
//    258  220  FOR condition, NUL-terminated
//
// B-tree node, one block:
//      0    4  number of keys n
//      4    4  0
//      8  ...  n entries of (4-byte pointer, key padded to the entry length), then a
//              4-byte pointer
// In a leaf every pointer is a record number and the pointer after the last entry is 0.
// An inner node has n + 1 children: the pointer of entry i leads to a subtree whose keys
// are all at most key i, the last pointer to the keys above key n-1. Leaves hold the pairs
// (key, record number) in order: by key (reversed in a descending tag), then by record
// number. Every key of a subtree is at most its separator, and every key to the right of a
// separator is at least that separator; after removals a separator may be larger than
// what its subtree still holds.
//
// Free blocks: a freed block's first 4 bytes hold the next page of the free list.
//
// Who else reads these files: other dBASE IV programs and readers, which walk the trees
// from the roots named by the tag headers.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "dos/dos.h"
#include "expr.h"
#include "mdx/mdx.h"

namespace mdx {

namespace {

using detail::Expr;
using detail::Value;
using detail::VType;

constexpr uint32_t kPage = 512;
constexpr uint32_t kBlockPages = 2;
constexpr uint32_t kFirstBlock = 4;
constexpr int kTableEntries = 48;
constexpr int kMaxTags = 47;
constexpr uint32_t kTagTable = 544;
constexpr int kMaxDepth = 32;
constexpr size_t kExprField = 220;
constexpr size_t kCacheLimit = 256;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutDate(uint8_t* p) {
  uint16_t y;
  uint8_t m, d, wd;
  Int21GetDate(&y, &m, &d, &wd);
  p[0] = static_cast<uint8_t>(y - 1900);
  p[1] = m;
  p[2] = d;
}

// A NUL-terminated text inside a fixed field; false when it has no terminator.
bool FieldText(const uint8_t* p, size_t size, std::string* out) {
  const void* end = std::memchr(p, 0, size);
  if (end == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(end) - p);
  return true;
}

// Compiles a tag's expressions and fixes its key type and length.
int CompileTag(Host* host, const std::string& key, const std::string& filter, Expr* keyExpr,
               Expr* filterExpr, char* type, uint16_t* length) {
  if (keyExpr->Compile(key, host) != 0) return kErrExpr;
  if (!filter.empty() &&
      (filterExpr->Compile(filter, host) != 0 || filterExpr->Type() != VType::L))
    return kErrExpr;
  switch (keyExpr->Type()) {
    case VType::C:
      if (keyExpr->Length() < 1 || keyExpr->Length() > 100) return kErrExpr;
      *type = 'C';
      *length = keyExpr->Length();
      return 0;
    case VType::N: *type = 'N'; *length = 12; return 0;
    case VType::D: *type = 'D'; *length = 8; return 0;
    default: return kErrExpr;  // logical keys cannot be indexed
  }
}

class TagImpl final : public Tag {
 public:
  const std::string& Name() const override { return name; }
  const std::string& Expression() const override { return keyText; }
  const std::string& Filter() const override { return forText; }
  char KeyType() const override { return type; }
  uint16_t KeyLength() const override { return keyLen; }
  bool Unique() const override { return unique; }
  bool Descending() const override { return descending; }

  // Key order of the tag, before the record number decides.
  int CompareKeys(const uint8_t* a, const uint8_t* b) const {
    int c;
    if (type == 'N') {
      c = detail::CompareNumber(a, b);
    } else if (type == 'D') {
      double x, y;
      uint64_t bx = 0, by = 0;
      for (int i = 7; i >= 0; --i) bx = bx << 8 | a[i], by = by << 8 | b[i];
      std::memcpy(&x, &bx, 8);
      std::memcpy(&y, &by, 8);
      c = x < y ? -1 : x > y;
    } else {
      c = std::memcmp(a, b, keyLen);
      c = c < 0 ? -1 : c > 0;
    }
    return descending ? -c : c;
  }

  std::string name, keyText, forText;
  char type = 'C';
  uint16_t keyLen = 0, itemLen = 0, maxKeys = 0;
  bool unique = false, descending = false;
  uint32_t headerPage = 0, root = 0;
  Expr key, filter;
};

// The order of the pairs (key, record number) in a tag.
int ComparePair(const TagImpl& t, const uint8_t* k1, uint32_t r1, const uint8_t* k2,
                uint32_t r2) {
  int c = t.CompareKeys(k1, k2);
  if (c != 0) return c;
  return r1 < r2 ? -1 : r1 > r2;
}

// A node decoded from its block.
struct Node {
  uint32_t page = 0;
  std::vector<uint32_t> ptrs;  // n for a leaf, n + 1 for an inner node
  std::vector<uint8_t> keys;   // n keys of the tag's key length
  bool leaf = true;
  size_t Count() const { return leaf ? ptrs.size() : ptrs.size() - 1; }
};

class IndexImpl final : public Index {
 public:
  IndexImpl(Host* host, bool shared) : host_(host), shared_(shared) {}
  ~IndexImpl() override {
    if (loaded_) Flush();
  }

  int Load() {
    int rc = LoadFile();
    loaded_ = rc == 0;
    return rc;
  }

  int TagCount() const override { return static_cast<int>(tags_.size()); }
  Tag* TagAt(int i) override {
    return i >= 0 && i < TagCount() ? tags_[i].get() : nullptr;
  }
  Tag* FindTag(std::string_view name) override {
    for (auto& t : tags_)
      if (detail::SameName(t->name, name)) return t.get();
    return nullptr;
  }
  int ComputeKey(Tag* tag, const Record& record, Key* key) override;
  int Passes(Tag* tag, const Record& record) override;
  int CurrentKey(Tag* tag, Key* key) override {
    return ComputeKey(tag, host_->CurrentRecord(), key);
  }
  int CurrentPasses(Tag* tag) override { return Passes(tag, host_->CurrentRecord()); }
  int Add(Tag* tag, const Key& key, uint32_t recno) override;
  int Remove(Tag* tag, const Key& key, uint32_t recno) override;
  int Walk(Tag* tag, const std::function<bool(const Key&, uint32_t)>& visit) override;
  int Reindex() override;
  int FlushTag(Tag* tag) override;
  int Flush() override;
  int Close() override {
    if (!loaded_) return kError;
    int rc = Flush();
    loaded_ = false;
    cache_.clear();
    return rc;
  }

 private:
  struct Block {
    std::vector<uint8_t> data;
    bool dirty = false;
  };
  struct PathStep {
    Node node;
    size_t pos;
  };
  using Path = std::vector<PathStep>;

  int LoadFile();
  int ReadAt(uint32_t offset, uint8_t* buf, uint32_t len);
  int WriteAt(uint32_t offset, const uint8_t* buf, uint32_t len);
  int GetBlock(uint32_t page, Block** out);
  int WriteDirty();
  int Refresh(TagImpl* only);
  int ReadTagHeaders(TagImpl* only = nullptr);
  int ReadNode(const TagImpl& t, uint32_t page, Node* out);
  bool IsTagHeader(uint32_t page) const {
    return std::binary_search(headerPages_.begin(), headerPages_.end(), page);
  }
  int WriteNode(const TagImpl& t, const Node& n);
  int AllocPage(uint32_t* page);
  int FreePage(uint32_t page);
  int SetRoot(TagImpl& t, uint32_t root);
  int Advance(const TagImpl& t, Path* path, bool* atEnd);
  int DescendLeftmost(const TagImpl& t, uint32_t page, Path* path);
  int Seek(const TagImpl& t, const uint8_t* key, uint32_t recno, Path* path, bool* found);
  int LastBelow(const TagImpl& t, uint32_t page, const uint8_t* key, uint32_t recno,
                bool* below);
  int InsertAt(TagImpl& t, Path& path, const uint8_t* key, uint32_t ptr);
  int RemoveAt(TagImpl& t, Path& path);
  int FreeTree(const TagImpl& t, uint32_t page, int depth);
  int Build(TagImpl& t, std::vector<std::pair<const uint8_t*, uint32_t>>& entries);
  // Starts an operation on one tag (or, with null, on all). In shared mode the header
  // and the tag headers that the operation uses are read afresh. An operation that fails
  // is undone in the cache (End): every block it changed gets its earlier contents back,
  // blocks it added go, and the header counts and the roots return.
  int Begin(TagImpl* only = nullptr) {
    if (!loaded_) return kError;
    int rc = shared_ ? Refresh(only) : 0;
    journal_.clear();
    journaling_ = rc == 0;
    savedNext_ = nextPage_;
    savedFree_ = freePage_;
    savedHeaderDirty_ = headerDirty_;
    savedRoots_.clear();
    for (auto& t : tags_) savedRoots_.push_back(t->root);
    return rc;
  }
  void Modify(uint32_t page, Block* b) {
    if (journaling_ && journal_.find(page) == journal_.end()) journal_[page] = *b;
  }
  void Rollback() {
    for (auto& [page, saved] : journal_) {
      if (saved) cache_[page] = std::move(*saved);
      else cache_.erase(page);
    }
    nextPage_ = savedNext_;
    freePage_ = savedFree_;
    headerDirty_ = savedHeaderDirty_;
    for (size_t i = 0; i < tags_.size(); ++i) tags_[i]->root = savedRoots_[i];
  }
  int End(int rc) {
    if (journaling_ && rc != 0) Rollback();
    journaling_ = false;
    journal_.clear();
    if (shared_) {
      int w = WriteDirty();
      cache_.clear();
      if (rc == 0) rc = w;
    } else if (cache_.size() > kCacheLimit) {
      int w = WriteDirty();
      if (w == 0) cache_.clear();
      if (rc == 0) rc = w;
    }
    return rc;
  }

  Host* host_;
  bool shared_;
  bool loaded_ = false;
  uint32_t blockBytes_ = kPage * kBlockPages;
  uint32_t blockPages_ = kBlockPages;
  uint32_t nextPage_ = 0, freePage_ = 0;
  bool headerDirty_ = false;
  std::vector<uint8_t> header_;  // the first kFirstBlock pages
  std::vector<std::unique_ptr<TagImpl>> tags_;
  std::vector<uint32_t> headerPages_;  // sorted: no node may be one of them
  std::map<uint32_t, Block> cache_;
  bool journaling_ = false;
  std::map<uint32_t, std::optional<Block>> journal_;  // blocks as they were; none: new
  uint32_t savedNext_ = 0, savedFree_ = 0;
  bool savedHeaderDirty_ = false;
  std::vector<uint32_t> savedRoots_;
};

int IndexImpl::ReadAt(uint32_t offset, uint8_t* buf, uint32_t len) {
  int16_t h = host_->FileHandle();
  if (h < 0) return kError;
  uint32_t got = 0;
  if (Int21Seek(h, offset, 0, nullptr) != 0 || Int21Read(h, buf, len, &got) != 0)
    return kErrRead;
  return got == len ? 0 : kErrRead;
}

int IndexImpl::WriteAt(uint32_t offset, const uint8_t* buf, uint32_t len) {
  int16_t h = host_->FileHandle();
  if (h < 0) return kError;
  uint32_t put = 0;
  if (Int21Seek(h, offset, 0, nullptr) != 0 || Int21Write(h, buf, len, &put) != 0 ||
      put != len)
    return kErrWrite;
  return 0;
}

int IndexImpl::GetBlock(uint32_t page, Block** out) {
  if (page < kFirstBlock || page > nextPage_ || nextPage_ - page < blockPages_)
    return kErrFormat;
  auto it = cache_.find(page);
  if (it == cache_.end()) {
    Block b;
    b.data.resize(blockBytes_);
    if (int rc = ReadAt(page * kPage, b.data.data(), blockBytes_)) return rc;
    it = cache_.emplace(page, std::move(b)).first;
  }
  *out = &it->second;
  return 0;
}

int IndexImpl::WriteDirty() {
  for (auto& [page, b] : cache_) {
    if (!b.dirty) continue;
    if (int rc = WriteAt(page * kPage, b.data.data(), blockBytes_)) return rc;
    b.dirty = false;
  }
  if (headerDirty_) {
    Put32(&header_[32], nextPage_);
    Put32(&header_[36], freePage_);
    PutDate(&header_[44]);
    if (int rc = WriteAt(0, header_.data(), 48)) return rc;
    headerDirty_ = false;
  }
  return 0;
}

int IndexImpl::LoadFile() {
  header_.assign(kFirstBlock * kPage, 0);
  uint32_t size = 0;
  int16_t h = host_->FileHandle();
  if (h < 0) return kError;
  if (Int21FileSize(h, &size) != 0) return kErrRead;
  if (size < kFirstBlock * kPage) return kErrFormat;
  if (int rc = ReadAt(0, header_.data(), kFirstBlock * kPage)) return rc;
  const uint8_t* p = header_.data();
  uint16_t pages = Le16(p + 20), bytes = Le16(p + 22);
  uint16_t used = Le16(p + 28);
  nextPage_ = Le32(p + 32);
  freePage_ = Le32(p + 36);
  if (p[0] != 2 || pages < 1 || pages > 64 || bytes != pages * kPage || p[26] != 32 ||
      p[25] < 1 || p[25] > kTableEntries || used < 1 || used > p[25] || used > kMaxTags ||
      nextPage_ < kFirstBlock || nextPage_ > size / kPage ||
      (freePage_ != 0 && (freePage_ < kFirstBlock || freePage_ >= nextPage_)))
    return kErrFormat;
  blockPages_ = pages;
  blockBytes_ = bytes;
  for (int i = 0; i < used; ++i) {
    const uint8_t* e = p + kTagTable + 32 * i;
    auto t = std::make_unique<TagImpl>();
    t->headerPage = Le32(e);
    char name[12] = {};
    std::memcpy(name, e + 4, 11);
    t->name = name;
    if (t->name.empty() || t->name.size() > 10 || std::strchr("CNDF", e[20]) == nullptr ||
        e[20] == 0)
      return kErrFormat;
    for (auto& other : tags_)
      if (detail::SameName(other->name, t->name) || other->headerPage == t->headerPage)
        return kErrFormat;
    headerPages_.push_back(t->headerPage);
    tags_.push_back(std::move(t));
  }
  std::sort(headerPages_.begin(), headerPages_.end());
  return ReadTagHeaders();
}

// Reads and checks every tag header; on the first load also compiles the expressions.
int IndexImpl::ReadTagHeaders(TagImpl* only) {
  for (auto& t : tags_) {
    if (only != nullptr && t.get() != only) continue;
    Block* b;
    if (int rc = GetBlock(t->headerPage, &b)) return rc;
    const uint8_t* p = b->data.data();
    uint32_t root = Le32(p);
    char type = static_cast<char>(p[9]) == 'F' ? 'N' : static_cast<char>(p[9]);
    uint16_t keyLen = Le16(p + 12), maxKeys = Le16(p + 14), itemLen = Le16(p + 18);
    std::string keyText, forText;
    if (!FieldText(p + 24, kExprField, &keyText) ||
        (p[246] != 0 && !FieldText(p + 258, kExprField, &forText)))
      return kErrFormat;
    uint16_t capacity = 0;
    bool lengthOk = (type == 'C' && keyLen >= 1 && keyLen <= 100) ||
                    (type == 'N' && keyLen == 12) || (type == 'D' && keyLen == 8);
    if (lengthOk && itemLen == ((keyLen + 4 + 3) & ~3))
      capacity = static_cast<uint16_t>((blockBytes_ - 12) / itemLen);
    if (!lengthOk || capacity < 2 || maxKeys < 2 || root < kFirstBlock ||
        root + blockPages_ > nextPage_ || IsTagHeader(root))
      return kErrFormat;
    if (t->key.Empty()) {  // first load
      char ctype;
      uint16_t clen;
      if (int rc = CompileTag(host_, keyText, forText, &t->key, &t->filter, &ctype, &clen))
        return rc;
      if (ctype != type) return kErrExpr;
      t->keyText = keyText;
      t->forText = forText;
      t->type = type;
      t->keyLen = keyLen;
      t->itemLen = itemLen;
      t->unique = (p[8] & 0x40) != 0 || p[23] == 0x40;
      t->descending = (p[8] & 0x08) != 0;
    } else if (type != t->type || keyLen != t->keyLen || itemLen != t->itemLen) {
      return kErrFormat;  // another program rebuilt the tag differently
    }
    t->maxKeys = std::min(maxKeys, capacity);
    t->root = root;
  }
  return 0;
}

int IndexImpl::Refresh(TagImpl* only) {
  cache_.clear();
  headerDirty_ = false;
  uint8_t p[48];
  if (int rc = ReadAt(0, p, sizeof p)) return rc;
  uint32_t size = 0;
  int16_t h = host_->FileHandle();
  if (h < 0) return kError;
  if (Int21FileSize(h, &size) != 0) return kErrRead;
  nextPage_ = Le32(p + 32);
  freePage_ = Le32(p + 36);
  if (nextPage_ < kFirstBlock || nextPage_ > size / kPage ||
      (freePage_ != 0 && (freePage_ < kFirstBlock || freePage_ >= nextPage_)))
    return kErrFormat;
  std::memcpy(header_.data(), p, sizeof p);
  return ReadTagHeaders(only);
}

int IndexImpl::ReadNode(const TagImpl& t, uint32_t page, Node* out) {
  Block* b;
  if (int rc = GetBlock(page, &b)) return rc;
  const uint8_t* p = b->data.data();
  uint32_t n = Le32(p);
  if (n > t.maxKeys) return kErrFormat;
  out->page = page;
  out->leaf = Le32(p + 8 + n * t.itemLen) == 0;
  out->ptrs.resize(out->leaf ? n : n + 1);
  out->keys.resize(static_cast<size_t>(n) * t.keyLen);
  for (uint32_t i = 0; i < n; ++i) {
    out->ptrs[i] = Le32(p + 8 + i * t.itemLen);
    std::memcpy(&out->keys[i * t.keyLen], p + 12 + i * t.itemLen, t.keyLen);
  }
  if (!out->leaf) out->ptrs[n] = Le32(p + 8 + n * t.itemLen);
  if (!out->leaf)
    for (uint32_t c : out->ptrs)
      if (c < kFirstBlock || c + blockPages_ > nextPage_ || c == page || IsTagHeader(c))
        return kErrFormat;
  return 0;
}

int IndexImpl::WriteNode(const TagImpl& t, const Node& n) {
  Block* b;
  if (int rc = GetBlock(n.page, &b)) return rc;
  Modify(n.page, b);
  uint8_t* p = b->data.data();
  std::fill(b->data.begin(), b->data.end(), 0);
  size_t count = n.Count();
  Put32(p, static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    Put32(p + 8 + i * t.itemLen, n.ptrs[i]);
    std::memcpy(p + 12 + i * t.itemLen, &n.keys[i * t.keyLen], t.keyLen);
  }
  if (!n.leaf) Put32(p + 8 + count * t.itemLen, n.ptrs[count]);
  b->dirty = true;
  return 0;
}

int IndexImpl::AllocPage(uint32_t* page) {
  Block* b;
  if (freePage_ != 0) {
    if (int rc = GetBlock(freePage_, &b)) return rc;
    uint32_t next = Le32(b->data.data());
    if (next != 0 && (next < kFirstBlock || next >= nextPage_ || IsTagHeader(next)))
      return kErrFormat;
    Modify(freePage_, b);
    *page = freePage_;
    freePage_ = next;
    std::fill(b->data.begin(), b->data.end(), 0);
  } else {
    if (nextPage_ > 0x7FFFFF - blockPages_) return kErrWrite;  // past a 4 GB file
    *page = nextPage_;
    nextPage_ += blockPages_;
    // A block past the end of the file: nothing to read.
    if (journaling_) journal_.emplace(*page, std::nullopt);
    b = &cache_[*page];
    b->data.assign(blockBytes_, 0);
  }
  b->dirty = true;
  headerDirty_ = true;
  return 0;
}

int IndexImpl::FreePage(uint32_t page) {
  Block* b;
  if (int rc = GetBlock(page, &b)) return rc;
  Modify(page, b);
  std::fill(b->data.begin(), b->data.end(), 0);
  Put32(b->data.data(), freePage_);
  b->dirty = true;
  freePage_ = page;
  headerDirty_ = true;
  return 0;
}

int IndexImpl::SetRoot(TagImpl& t, uint32_t root) {
  Block* b;
  if (int rc = GetBlock(t.headerPage, &b)) return rc;
  Modify(t.headerPage, b);
  Put32(b->data.data(), root);
  b->dirty = true;
  t.root = root;
  return 0;
}

// Moves the path to the next entry in leaf order. At the end of the tree the path stays
// on the last leaf, past its last entry, and *atEnd is set.
int IndexImpl::Advance(const TagImpl& t, Path* path, bool* atEnd) {
  *atEnd = false;
  PathStep& leaf = path->back();
  if (leaf.pos < leaf.node.Count()) ++leaf.pos;
  if (leaf.pos < leaf.node.Count()) return 0;
  // Find the lowest inner node with a child to the right.
  size_t level = path->size() - 1;
  while (level > 0 && (*path)[level - 1].pos + 1 >= (*path)[level - 1].node.ptrs.size())
    --level;
  if (level == 0) {
    *atEnd = true;
    return 0;
  }
  path->resize(level);
  ++path->back().pos;
  return DescendLeftmost(t, path->back().node.ptrs[path->back().pos], path);
}

// Extends path from page down its first children to a leaf.
int IndexImpl::DescendLeftmost(const TagImpl& t, uint32_t page, Path* path) {
  for (;;) {
    if (path->size() >= kMaxDepth) return kErrFormat;
    PathStep step;
    step.pos = 0;
    if (int rc = ReadNode(t, page, &step.node)) return rc;
    bool leaf = step.node.leaf;
    if (!leaf) page = step.node.ptrs[0];
    path->push_back(std::move(step));
    if (leaf) return 0;
  }
}

// Positions path at the pair (key, recno) when the tag holds it (*found), else where it
// would be inserted. In an inner node the pair lies below the first child whose separator
// is not below the key; when several separators equal the key, below the first of those
// children whose last entry is not below the pair (a binary search over them), so that
// long runs of equal keys cost a few descents, not a walk.
int IndexImpl::Seek(const TagImpl& t, const uint8_t* key, uint32_t recno, Path* path,
                    bool* found) {
  *found = false;
  path->clear();
  const size_t kl = t.keyLen;
  uint32_t page = t.root;
  for (int depth = 0;; ++depth) {
    if (depth >= kMaxDepth) return kErrFormat;
    PathStep step;
    if (int rc = ReadNode(t, page, &step.node)) return rc;
    const Node& n = step.node;
    size_t count = n.Count(), lo = 0;
    if (n.leaf) {
      while (lo < count && ComparePair(t, &n.keys[lo * kl], n.ptrs[lo], key, recno) < 0) ++lo;
      *found = lo < count && ComparePair(t, &n.keys[lo * kl], n.ptrs[lo], key, recno) == 0;
      step.pos = lo;
      path->push_back(std::move(step));
      return 0;
    }
    while (lo < count && t.CompareKeys(&n.keys[lo * kl], key) < 0) ++lo;
    size_t hi = lo;
    while (hi < count && t.CompareKeys(&n.keys[hi * kl], key) == 0) ++hi;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      bool below;
      if (int rc = LastBelow(t, n.ptrs[mid], key, recno, &below)) return rc;
      if (below) lo = mid + 1;
      else hi = mid;
    }
    step.pos = lo;
    page = n.ptrs[lo];
    path->push_back(std::move(step));
  }
}

// Whether the last entry of a subtree comes before the pair (an empty subtree: yes).
int IndexImpl::LastBelow(const TagImpl& t, uint32_t page, const uint8_t* key, uint32_t recno,
                         bool* below) {
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    Node n;
    if (int rc = ReadNode(t, page, &n)) return rc;
    if (!n.leaf) {
      page = n.ptrs.back();
      continue;
    }
    *below = n.ptrs.empty() ||
             ComparePair(t, &n.keys[n.keys.size() - t.keyLen], n.ptrs.back(), key, recno) < 0;
    return 0;
  }
  return kErrFormat;
}

// Inserts (key, ptr) at the path's position in its node and splits full nodes upwards.
int IndexImpl::InsertAt(TagImpl& t, Path& path, const uint8_t* key, uint32_t ptr) {
  std::vector<uint8_t> sepKey(key, key + t.keyLen);
  uint32_t newPtr = ptr;
  for (size_t level = path.size(); level-- > 0;) {
    Node& n = path[level].node;
    size_t pos = path[level].pos;
    n.keys.insert(n.keys.begin() + pos * t.keyLen, sepKey.begin(), sepKey.end());
    n.ptrs.insert(n.ptrs.begin() + pos, newPtr);
    if (n.Count() <= t.maxKeys) return WriteNode(t, n);
    // Split: the left half moves to a new block; the node keeps its page for the right
    // half, so that the parent's pointer to it stays right.
    Node left;
    left.leaf = n.leaf;
    if (int rc = AllocPage(&left.page)) return rc;
    size_t count = n.Count(), half = count / 2;
    std::vector<uint8_t> up;
    if (n.leaf) {
      left.ptrs.assign(n.ptrs.begin(), n.ptrs.begin() + half);
      left.keys.assign(n.keys.begin(), n.keys.begin() + half * t.keyLen);
      up.assign(left.keys.end() - t.keyLen, left.keys.end());
      n.ptrs.erase(n.ptrs.begin(), n.ptrs.begin() + half);
      n.keys.erase(n.keys.begin(), n.keys.begin() + half * t.keyLen);
    } else {
      // Keys 0..half-1 and children 0..half go left; key half goes up.
      left.ptrs.assign(n.ptrs.begin(), n.ptrs.begin() + half + 1);
      left.keys.assign(n.keys.begin(), n.keys.begin() + half * t.keyLen);
      up.assign(n.keys.begin() + half * t.keyLen, n.keys.begin() + (half + 1) * t.keyLen);
      n.ptrs.erase(n.ptrs.begin(), n.ptrs.begin() + half + 1);
      n.keys.erase(n.keys.begin(), n.keys.begin() + (half + 1) * t.keyLen);
    }
    if (int rc = WriteNode(t, left)) return rc;
    if (int rc = WriteNode(t, n)) return rc;
    sepKey = std::move(up);
    newPtr = left.page;
    if (level == 0) {
      Node root;
      root.leaf = false;
      if (int rc = AllocPage(&root.page)) return rc;
      root.ptrs = {left.page, n.page};
      root.keys = sepKey;
      if (int rc = WriteNode(t, root)) return rc;
      return SetRoot(t, root.page);
    }
  }
  return 0;
}

// Removes the entry at the path's position; a leaf that becomes empty is freed and its
// pointer taken out of the parent, and a root left with one child gives way to it.
int IndexImpl::RemoveAt(TagImpl& t, Path& path) {
  size_t level = path.size() - 1;
  for (;;) {
    Node& n = path[level].node;
    size_t pos = path[level].pos;
    if (n.leaf || pos < n.Count()) {
      n.keys.erase(n.keys.begin() + pos * t.keyLen, n.keys.begin() + (pos + 1) * t.keyLen);
      n.ptrs.erase(n.ptrs.begin() + pos);
    } else {  // the last child: the one before it becomes the last
      n.keys.erase(n.keys.end() - t.keyLen, n.keys.end());
      n.ptrs.erase(n.ptrs.begin() + pos);
    }
    bool empty = n.leaf ? n.ptrs.empty() : n.ptrs.size() == 1;
    if (level == 0) {
      if (!n.leaf && n.ptrs.size() == 1) {
        uint32_t child = n.ptrs[0];
        if (int rc = FreePage(n.page)) return rc;
        return SetRoot(t, child);
      }
      return WriteNode(t, n);
    }
    if (!empty || !n.leaf) return WriteNode(t, n);
    if (int rc = FreePage(n.page)) return rc;
    --level;
  }
}

int IndexImpl::ComputeKey(Tag* tag, const Record& record, Key* key) {
  auto* t = static_cast<TagImpl*>(tag);
  Value v;
  if (t->key.Eval(record, &v) != 0) return kErrExpr;
  key->length = t->keyLen;
  switch (t->type) {
    case 'C': {
      size_t n = std::min<size_t>(v.text.size(), t->keyLen);
      std::memcpy(key->bytes, v.text.data(), n);
      std::memset(key->bytes + n, ' ', t->keyLen - n);
      break;
    }
    case 'N': detail::EncodeNumber(v.number, key->bytes); break;
    default: detail::EncodeDate(v.day, key->bytes); break;
  }
  return t->keyLen;
}

int IndexImpl::Passes(Tag* tag, const Record& record) {
  auto* t = static_cast<TagImpl*>(tag);
  if (t->filter.Empty()) return 1;
  Value v;
  if (t->filter.Eval(record, &v) != 0) return kErrExpr;
  return v.logical ? 1 : 0;
}

int IndexImpl::Add(Tag* tag, const Key& key, uint32_t recno) {
  auto* t = static_cast<TagImpl*>(tag);
  if (key.length != t->keyLen || recno == 0) return kErrArgument;
  if (int rc = Begin(t)) return rc;
  Path path;
  bool found;
  // On a unique tag the search for (key, 0) ends on the first entry with the key, if any;
  // without one it is also where (key, recno) goes.
  int rc = Seek(*t, key.bytes, t->unique ? 0 : recno, &path, &found);
  if (rc != 0) return End(rc);
  const PathStep& leaf = path.back();
  if (t->unique && leaf.pos < leaf.node.Count() &&
      t->CompareKeys(&leaf.node.keys[leaf.pos * t->keyLen], key.bytes) == 0)
    return End(kUnique);
  if (found) return End(0);  // the pair is there already
  return End(InsertAt(*t, path, key.bytes, recno));
}

int IndexImpl::Remove(Tag* tag, const Key& key, uint32_t recno) {
  auto* t = static_cast<TagImpl*>(tag);
  if (key.length != t->keyLen) return kErrArgument;
  if (int rc = Begin(t)) return rc;
  Path path;
  bool found;
  int rc = Seek(*t, key.bytes, recno, &path, &found);
  if (rc == 0) rc = found ? RemoveAt(*t, path) : kErrNotFound;
  return End(rc);
}

int IndexImpl::Walk(Tag* tag, const std::function<bool(const Key&, uint32_t)>& visit) {
  auto* t = static_cast<TagImpl*>(tag);
  if (int rc = Begin(t)) return rc;
  // Down the first children, then entry by entry.
  Path path;
  if (int rc = DescendLeftmost(*t, t->root, &path)) return End(rc);
  Key key;
  key.length = t->keyLen;
  uint64_t guard = 0;
  for (;;) {
    PathStep& leaf = path.back();
    if (leaf.pos < leaf.node.Count()) {
      if (++guard > (uint64_t{nextPage_} * kPage)) return End(kErrFormat);  // a cycle
      std::memcpy(key.bytes, &leaf.node.keys[leaf.pos * t->keyLen], t->keyLen);
      if (!visit(key, leaf.node.ptrs[leaf.pos])) return End(0);
    }
    bool atEnd;
    if (int rc = Advance(*t, &path, &atEnd)) return End(rc);
    if (atEnd) return End(0);
  }
}

int IndexImpl::FreeTree(const TagImpl& t, uint32_t page, int depth) {
  if (depth >= kMaxDepth) return kErrFormat;
  Node n;
  if (int rc = ReadNode(t, page, &n)) return rc;
  if (!n.leaf)
    for (uint32_t child : n.ptrs)
      if (int rc = FreeTree(t, child, depth + 1)) return rc;
  return FreePage(page);
}

// Writes sorted entries as a new tree: full leaves spread evenly, then inner levels.
int IndexImpl::Build(TagImpl& t, std::vector<std::pair<const uint8_t*, uint32_t>>& entries) {
  struct Child {
    uint32_t page;
    const uint8_t* last;
  };
  std::vector<Child> level;
  size_t total = entries.size();
  size_t leaves = std::max<size_t>(1, (total + t.maxKeys - 1) / t.maxKeys);
  for (size_t i = 0, from = 0; i < leaves; ++i) {
    size_t to = total * (i + 1) / leaves;
    Node n;
    if (int rc = AllocPage(&n.page)) return rc;
    for (size_t j = from; j < to; ++j) {
      n.ptrs.push_back(entries[j].second);
      n.keys.insert(n.keys.end(), entries[j].first, entries[j].first + t.keyLen);
    }
    if (int rc = WriteNode(t, n)) return rc;
    level.push_back({n.page, to > from ? entries[to - 1].first : nullptr});
    from = to;
  }
  while (level.size() > 1) {
    std::vector<Child> up;
    size_t fan = t.maxKeys + 1u;
    size_t nodes = (level.size() + fan - 1) / fan;
    for (size_t i = 0, from = 0; i < nodes; ++i) {
      size_t to = level.size() * (i + 1) / nodes;
      Node n;
      n.leaf = false;
      if (int rc = AllocPage(&n.page)) return rc;
      for (size_t j = from; j < to; ++j) {
        n.ptrs.push_back(level[j].page);
        if (j + 1 < to) n.keys.insert(n.keys.end(), level[j].last, level[j].last + t.keyLen);
      }
      if (int rc = WriteNode(t, n)) return rc;
      up.push_back({n.page, level[to - 1].last});
      from = to;
    }
    level = std::move(up);
  }
  return SetRoot(t, level[0].page);
}

int IndexImpl::Reindex() {
  if (int rc = Begin()) return rc;
  journaling_ = false;  // written tag by tag: a failure leaves the tags to rebuild again
  size_t ntags = tags_.size();
  std::vector<std::vector<uint8_t>> keys(ntags);
  std::vector<std::vector<uint32_t>> recnos(ntags);
  uint32_t count = host_->RecordCount();
  Key key;
  for (uint32_t r = 1; r <= count; ++r) {
    const uint8_t* data = host_->ReadRecord(r);
    if (data == nullptr) return End(kErrRecord);
    Record rec{data, r};
    for (size_t i = 0; i < ntags; ++i) {
      int pass = Passes(tags_[i].get(), rec);
      if (pass < 0) return End(pass);
      if (pass == 0) continue;
      int len = ComputeKey(tags_[i].get(), rec, &key);
      if (len < 0) return End(len);
      keys[i].insert(keys[i].end(), key.bytes, key.bytes + len);
      recnos[i].push_back(r);
    }
  }
  for (size_t i = 0; i < ntags; ++i) {
    TagImpl& t = *tags_[i];
    std::vector<std::pair<const uint8_t*, uint32_t>> entries(recnos[i].size());
    for (size_t j = 0; j < entries.size(); ++j)
      entries[j] = {&keys[i][j * t.keyLen], recnos[i][j]};
    // Records come in number order, so a stable sort by key keeps equal keys in it.
    std::stable_sort(entries.begin(), entries.end(), [&t](const auto& a, const auto& b) {
      return t.CompareKeys(a.first, b.first) < 0;
    });
    if (t.unique)
      entries.erase(std::unique(entries.begin(), entries.end(),
                                [&t](const auto& a, const auto& b) {
                                  return t.CompareKeys(a.first, b.first) == 0;
                                }),
                    entries.end());
    if (int rc = FreeTree(t, t.root, 0)) return End(rc);
    if (int rc = Build(t, entries)) return End(rc);
    // Written tag by tag, so that the cache never holds more than one tag's tree.
    if (int rc = WriteDirty()) return End(rc);
    cache_.clear();
  }
  return End(WriteDirty());
}

int IndexImpl::FlushTag(Tag* /*tag*/) {
  // Blocks are shared between tags only through the free list and the header, so one
  // tag's changes are written with everything they touched.
  return WriteDirty();
}

// Writes to the file; making it last on the disk is the host's commit, which owns the
// handle's file.
int IndexImpl::Flush() { return WriteDirty(); }

}  // namespace

int Index::Open(Host* host, bool shared, std::unique_ptr<Index>* out) {
  auto index = std::make_unique<IndexImpl>(host, shared);
  if (int rc = index->Load()) return rc;
  *out = std::move(index);
  return 0;
}

int Index::Create(Host* host, std::string_view dataName, std::span<const TagSpec> tags) {
  if (tags.empty() || tags.size() > kMaxTags) return kErrArgument;
  int16_t h = host->FileHandle();
  if (h < 0) return kError;
  uint32_t bytes = kBlockPages * kPage;
  uint32_t next = kFirstBlock;
  std::vector<uint8_t> file(kFirstBlock * kPage, 0);
  uint8_t* p = file.data();
  p[0] = 2;
  PutDate(p + 1);
  // The table's name without directory and extension.
  std::string_view base = dataName.substr(dataName.find_last_of("\\/:") + 1);
  base = base.substr(0, base.find('.'));
  for (size_t i = 0; i < base.size() && i < 16; ++i)
    p[4 + i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(base[i])));
  Put16(p + 20, kBlockPages);
  Put16(p + 22, static_cast<uint16_t>(bytes));
  p[25] = kTableEntries;
  p[26] = 32;
  Put16(p + 28, static_cast<uint16_t>(tags.size()));
  PutDate(p + 44);
  for (size_t i = 0; i < tags.size(); ++i) {
    const TagSpec& wanted = tags[i];
    if (wanted.name.empty() || wanted.name.size() > 10) return kErrArgument;
    for (size_t j = 0; j < i; ++j)
      if (detail::SameName(tags[j].name, wanted.name)) return kErrArgument;
    Expr key, filter;
    char type;
    uint16_t keyLen;
    if (wanted.expression.size() >= kExprField || wanted.filter.size() >= kExprField)
      return kErrExpr;
    if (int rc = CompileTag(host, wanted.expression, wanted.filter, &key, &filter, &type, &keyLen))
      return rc;
    uint16_t itemLen = static_cast<uint16_t>((keyLen + 4 + 3) & ~3);
    uint32_t headerPage = next, rootPage = next + kBlockPages;
    next += 2 * kBlockPages;
    uint8_t* e = p + kTagTable + 32 * i;
    Put32(e, headerPage);
    for (size_t j = 0; j < wanted.name.size(); ++j)
      e[4 + j] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(wanted.name[j])));
    bool plainField = wanted.expression.find_first_of("()+-*/$<>=#!.' \"") == std::string::npos;
    e[15] = plainField ? 0x10 : 0;
    e[19] = 2;
    e[20] = static_cast<uint8_t>(type);
    std::vector<uint8_t> block(2 * bytes, 0);  // the tag header and its empty root leaf
    uint8_t* t = block.data();
    Put32(t, rootPage);
    Put32(t + 4, 2 * kBlockPages);
    t[8] = static_cast<uint8_t>((wanted.descending ? 0x08 : 0) | (wanted.unique ? 0x40 : 0) |
                                (plainField ? 0x10 : 0));
    t[9] = static_cast<uint8_t>(type);
    Put16(t + 12, keyLen);
    Put16(t + 14, static_cast<uint16_t>((bytes - 12) / itemLen));
    Put16(t + 18, itemLen);
    t[23] = wanted.unique ? 0x40 : 0;
    std::memcpy(t + 24, wanted.expression.data(), wanted.expression.size());
    if (!wanted.filter.empty()) {
      t[246] = 1;
      std::memcpy(t + 258, wanted.filter.data(), wanted.filter.size());
    }
    file.insert(file.end(), block.begin(), block.end());
    p = file.data();
  }
  Put32(p + 32, next);
  uint32_t put = 0;
  if (Int21Seek(h, 0, 0, nullptr) != 0 ||
      Int21Write(h, file.data(), static_cast<uint32_t>(file.size()), &put) != 0 ||
      put != file.size())
    return kErrWrite;
  return 0;
}

int UpdateRecord(std::span<Index* const> files, const uint8_t* oldRecord,
                 const uint8_t* newRecord, uint32_t recno) {
  struct Change {
    Index* file;
    Tag* tag;
    Key oldKey, newKey;
    bool oldIn = false, newIn = false;
  };
  // Everything is computed first, so that a key that cannot be computed changes nothing.
  std::vector<Change> changes;
  for (Index* f : files) {
    for (int i = 0; i < f->TagCount(); ++i) {
      Change c;
      c.file = f;
      c.tag = f->TagAt(i);
      for (int side = 0; side < 2; ++side) {
        const uint8_t* data = side == 0 ? oldRecord : newRecord;
        if (data == nullptr) continue;
        Record rec{data, recno};
        int pass = f->Passes(c.tag, rec);
        if (pass < 0) return pass;
        if (pass == 0) continue;
        int len = f->ComputeKey(c.tag, rec, side == 0 ? &c.oldKey : &c.newKey);
        if (len < 0) return len;
        (side == 0 ? c.oldIn : c.newIn) = true;
      }
      if (c.oldIn && c.newIn && std::memcmp(c.oldKey.bytes, c.newKey.bytes, c.oldKey.length) == 0)
        continue;  // the tag is left alone
      if (c.oldIn || c.newIn) changes.push_back(c);
    }
  }
  // Each action done is logged, so that a failure undoes exactly those, newest first.
  struct Done {
    const Change* change;
    bool added;
  };
  std::vector<Done> done;
  int result = 0;
  for (const Change& c : changes) {
    if (c.oldIn) {
      result = c.file->Remove(c.tag, c.oldKey, recno);
      // A unique tag holds only the first record of each key: the others have nothing
      // to remove.
      if (result == kErrNotFound && c.tag->Unique()) {
        result = 0;
      } else if (result != 0) {
        break;
      } else {
        done.push_back({&c, false});
      }
    }
    if (c.newIn) {
      result = c.file->Add(c.tag, c.newKey, recno);
      if (result != 0) break;
      done.push_back({&c, true});
    }
  }
  if (result == 0) return 0;
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    const Change& c = *it->change;
    int rc = it->added ? c.file->Remove(c.tag, c.newKey, recno)
                       : c.file->Add(c.tag, c.oldKey, recno);
    if (rc != 0) return kError;  // the undo itself failed: the tags need a rebuild
  }
  return result;
}

}  // namespace mdx
