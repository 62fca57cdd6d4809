// The compiled help file format; this file is its one owner (the help compiler writes
// through EncodeHelpFile, the engine reads through DecodeHelpFile).
//
// All numbers are little-endian. A string is a 16-bit length followed by that many bytes
// of 8-bit ANSI text (no terminating zero).
//
//   offset  size  field
//   0       8     magic "BVHELP\x1a\0"
//   8       2     format version, 1
//   10      2     R, the number of routines
//   12      4     the contents topic's context number
//   16      4     T, the number of topics
//   20      ...   the title (string)
//           ...   R routines: library, name, format (three strings)
//           ...   T topics, each:
//                   2  C, the number of context numbers; C x 4 context numbers
//                   .. the title (string)
//                   2  K, the number of keywords; K strings
//                   2  P, the number of paragraphs; each paragraph:
//                        1  kind: 0 text, 1 heading, 2 bullet item
//                        2  N, the number of runs; each run:
//                             1  kind: 0 text, 1 jump, 2 macro
//                             .. the text (string)
//                             jump: 4 the context number; macro: the macro (string)
//           4     end marker "END\0"
//
// Invariants checked on reading: every count and length lies inside the file, the kinds
// are known, every topic has at least one context number, no context number is used
// twice, the contents topic exists, and nothing follows the end marker.
#include <cstring>
#include <set>

#include "helpengine/helpfile.h"

namespace helpengine {

namespace {

constexpr char kMagic[8] = {'B', 'V', 'H', 'E', 'L', 'P', 0x1A, 0};
constexpr char kEnd[4] = {'E', 'N', 'D', 0};
constexpr uint16_t kVersion = 1;

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Bytes(const char* p, size_t n) { out_.append(p, n); }
  // Longer strings are cut to the 64 KB a length holds.
  void Str(const std::string& s) {
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    U16(static_cast<uint16_t>(n));
    Bytes(s.data(), n);
  }
  template <typename T>
  void Count(const std::vector<T>& v) {
    U16(static_cast<uint16_t>(v.size() > 0xFFFF ? 0xFFFF : v.size()));
  }
  std::string& Out() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : b_(bytes) {}
  bool U8(uint8_t* v) {
    if (pos_ + 1 > b_.size()) return Fail("the file ends early");
    *v = static_cast<uint8_t>(b_[pos_++]);
    return true;
  }
  bool U16(uint16_t* v) {
    uint8_t lo, hi;
    if (!U8(&lo) || !U8(&hi)) return false;
    *v = static_cast<uint16_t>(lo | (hi << 8));
    return true;
  }
  bool U32(uint32_t* v) {
    uint16_t lo, hi;
    if (!U16(&lo) || !U16(&hi)) return false;
    *v = static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
    return true;
  }
  bool Str(std::string* s) {
    uint16_t n;
    if (!U16(&n)) return false;
    if (pos_ + n > b_.size()) return Fail("a text runs past the end of the file");
    s->assign(b_, pos_, n);
    pos_ += n;
    return true;
  }
  bool Expect(const char* bytes, size_t n, const char* what) {
    if (pos_ + n > b_.size() || std::memcmp(b_.data() + pos_, bytes, n) != 0) return Fail(what);
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == b_.size(); }
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  const std::string& Error() const { return error_; }

 private:
  const std::string& b_;
  size_t pos_ = 0;
  std::string error_;
};

bool ReadRun(Reader& r, Run* run) {
  uint8_t kind;
  if (!r.U8(&kind)) return false;
  if (kind > static_cast<uint8_t>(RunKind::Macro)) return r.Fail("a run of an unknown kind");
  run->kind = static_cast<RunKind>(kind);
  if (!r.Str(&run->text)) return false;
  if (run->kind == RunKind::Jump) return r.U32(&run->context);
  if (run->kind == RunKind::Macro) return r.Str(&run->macro);
  return true;
}

bool ReadTopic(Reader& r, Topic* t) {
  uint16_t n;
  if (!r.U16(&n)) return false;
  if (n == 0) return r.Fail("a topic without a context number");
  t->contexts.resize(n);
  for (uint32_t& c : t->contexts)
    if (!r.U32(&c)) return false;
  if (!r.Str(&t->title) || !r.U16(&n)) return false;
  t->keywords.resize(n);
  for (std::string& k : t->keywords)
    if (!r.Str(&k)) return false;
  if (!r.U16(&n)) return false;
  t->paragraphs.resize(n);
  for (Paragraph& p : t->paragraphs) {
    uint8_t kind;
    uint16_t runs;
    if (!r.U8(&kind)) return false;
    if (kind > static_cast<uint8_t>(ParagraphKind::Bullet)) return r.Fail("a paragraph of an unknown kind");
    p.kind = static_cast<ParagraphKind>(kind);
    if (!r.U16(&runs)) return false;
    p.runs.resize(runs);
    for (Run& run : p.runs)
      if (!ReadRun(r, &run)) return false;
  }
  return true;
}

}  // namespace

const Topic* HelpFile::Find(uint32_t context) const {
  for (const Topic& t : topics)
    for (uint32_t c : t.contexts)
      if (c == context) return &t;
  return nullptr;
}

std::string EncodeHelpFile(const HelpFile& file) {
  Writer w;
  w.Bytes(kMagic, sizeof kMagic);
  w.U16(kVersion);
  w.Count(file.routines);
  w.U32(file.contents);
  w.U32(static_cast<uint32_t>(file.topics.size()));
  w.Str(file.title);
  for (const Routine& r : file.routines) {
    w.Str(r.library);
    w.Str(r.name);
    w.Str(r.format);
  }
  for (const Topic& t : file.topics) {
    w.Count(t.contexts);
    for (uint32_t c : t.contexts) w.U32(c);
    w.Str(t.title);
    w.Count(t.keywords);
    for (const std::string& k : t.keywords) w.Str(k);
    w.Count(t.paragraphs);
    for (const Paragraph& p : t.paragraphs) {
      w.U8(static_cast<uint8_t>(p.kind));
      w.Count(p.runs);
      for (const Run& run : p.runs) {
        w.U8(static_cast<uint8_t>(run.kind));
        w.Str(run.text);
        if (run.kind == RunKind::Jump) w.U32(run.context);
        if (run.kind == RunKind::Macro) w.Str(run.macro);
      }
    }
  }
  w.Bytes(kEnd, sizeof kEnd);
  return std::move(w.Out());
}

bool DecodeHelpFile(const std::string& bytes, HelpFile* file, std::string* error) {
  *file = HelpFile{};
  Reader r(bytes);
  HelpFile f;
  uint16_t version, routines;
  uint32_t topics;
  bool ok = r.Expect(kMagic, sizeof kMagic, "not a help file") && r.U16(&version) &&
            (version == kVersion || r.Fail("a help file of another format version")) && r.U16(&routines) &&
            r.U32(&f.contents) && r.U32(&topics) && r.Str(&f.title);
  for (uint16_t i = 0; ok && i < routines; ++i) {
    Routine rt;
    ok = r.Str(&rt.library) && r.Str(&rt.name) && r.Str(&rt.format);
    f.routines.push_back(std::move(rt));
  }
  // Each topic takes at least 9 bytes: the count is checked as the topics are read.
  std::set<uint32_t> seen;
  for (uint32_t i = 0; ok && i < topics; ++i) {
    Topic t;
    ok = ReadTopic(r, &t);
    for (uint32_t c : t.contexts)
      if (ok && !seen.insert(c).second) ok = r.Fail("context number " + std::to_string(c) + " is used twice");
    f.topics.push_back(std::move(t));
  }
  ok = ok && r.Expect(kEnd, sizeof kEnd, "the end marker is missing") && (r.AtEnd() || r.Fail("bytes after the end"));
  if (ok && f.Find(f.contents) == nullptr) ok = r.Fail("the contents topic is missing");
  if (!ok) {
    if (error) *error = r.Error();
    return false;
  }
  *file = std::move(f);
  return true;
}

}  // namespace helpengine
