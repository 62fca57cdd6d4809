// The quick reader of simple statistics messages. The shape it reads, line by line (LF
// only; every byte printable ASCII or a tab):
//
//   Name: value                       top-level headers (names of letters, digits and '-');
//    continued value                  a folded line continues any header but Content-Type
//   Content-Type: multipart/mixed; boundary="B"     (or boundary=B)
//                                     empty line; no preamble
//   --B
//   Content-Type: text/plain[; charset=C]           a text part: no name, no disposition,
//   [Content-Transfer-Encoding: 7bit|8bit|quoted-printable|base64]   content not read
//
//   ...
//   --B
//   Content-Type: application/octet-stream[; name=N]               a file part: its name
//   [Content-Disposition: attachment[; filename=N]]                 from the disposition,
//   Content-Transfer-Encoding: base64                               else from the type
//
//   base64 lines
//   --B--                             then the end of the file (one LF at most)
//
// Anything else, however harmless it may be, is refused, so that every message accepted
// is one whose reading by the MIME library is known: the fuzz target of the mailbox and
// the vim tests compare the two on every accepted input. A line of a part that starts
// with "--" must be one of the two boundary lines; no line of the body starts "From ".
#include "quickmime.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vimstore {

namespace {

using View = std::string_view;

bool IEquals(View a, View b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IStartsWith(View s, View prefix) { return s.size() >= prefix.size() && IEquals(s.substr(0, prefix.size()), prefix); }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

// A token character of a parameter value (no blank, no special).
bool IsTokenChar(char c) {
  return IsAlnum(c) || View("!#$%&'*+-.^_`{|}~").find(c) != View::npos;
}

// A character of a boundary.
bool IsBoundaryChar(char c) { return IsAlnum(c) || View("'()+_,-./:=?").find(c) != View::npos; }

// The lines of a buffer, without their LF.
class Lines {
 public:
  Lines(const char* p, const char* end) : m_p(p), m_end(end) {}
  bool Next(View* line) {
    if (m_p == m_end) return false;
    const char* nl = static_cast<const char*>(memchr(m_p, '\n', size_t(m_end - m_p)));
    const char* stop = nl ? nl : m_end;
    *line = View(m_p, size_t(stop - m_p));
    m_p = nl ? nl + 1 : m_end;
    return true;
  }
  bool AtEnd() const { return m_p == m_end; }

 private:
  const char* m_p;    // the start of the next line
  const char* m_end;  // the end of the buffer
};

// The headers of the message or of a part that the reader looks at.
struct Headers {
  View type, disposition, encoding;
  bool haveType = false, haveDisposition = false, haveEncoding = false;
};

// Reads header lines up to and with the empty line. Top level: other headers may appear
// (but no other Content- header) and be folded. In a part only the three are allowed.
bool ReadHeaders(Lines* lines, bool topLevel, Headers* h) {
  bool first = true, foldable = false;
  View line;
  while (lines->Next(&line)) {
    if (line.empty()) return !first;
    if (line[0] == ' ' || line[0] == '\t') {
      // A line of blanks alone could be read as the end of the headers: refused.
      if (!foldable || line.find_first_not_of(" \t") == View::npos) return false;
      continue;
    }
    first = false;
    size_t colon = line.find(':');
    if (colon == View::npos || colon == 0) return false;
    View name = line.substr(0, colon);
    if (!IsLetter(name[0])) return false;
    for (char c : name)
      if (!IsAlnum(c) && c != '-') return false;
    View value = line.substr(colon + 1);
    while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.remove_prefix(1);
    View* slot = nullptr;
    bool* have = nullptr;
    if (IEquals(name, "Content-Type")) {
      slot = &h->type, have = &h->haveType;
    } else if (IEquals(name, "Content-Disposition")) {
      slot = &h->disposition, have = &h->haveDisposition;
    } else if (IEquals(name, "Content-Transfer-Encoding")) {
      slot = &h->encoding, have = &h->haveEncoding;
    }
    if (slot) {
      if (*have || (topLevel && slot != &h->type)) return false;
      *slot = value;
      *have = true;
      foldable = false;
    } else {
      if (!topLevel || IStartsWith(name, "Content-")) return false;
      foldable = true;
    }
  }
  return false;  // no end of the headers
}

// A header value "word[; name=value]...": the word and up to two parameters, by name
// (lowercase letters only; each at most once). Values are tokens or quoted strings
// without backslashes, without outer or double blanks and without "=?".
struct Param {
  View name, value;
};
bool ParseValue(View v, View* word, Param* params, int* count) {
  size_t semi = v.find(';');
  *word = v.substr(0, semi);
  *count = 0;
  v.remove_prefix(semi == View::npos ? v.size() : semi);
  while (!v.empty()) {
    if (*count == 2) return false;
    v.remove_prefix(1);  // the ';'
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.remove_prefix(1);
    size_t eq = v.find('=');
    if (eq == View::npos || eq == 0) return false;
    View name = v.substr(0, eq);
    for (char c : name)
      if (c < 'a' || c > 'z') return false;
    for (int i = 0; i < *count; ++i)
      if (params[i].name == name) return false;
    v.remove_prefix(eq + 1);
    View value;
    if (!v.empty() && v[0] == '"') {
      size_t close = v.find('"', 1);
      if (close == View::npos) return false;
      value = v.substr(1, close - 1);
      v.remove_prefix(close + 1);
      if (value.empty() || value.front() == ' ' || value.back() == ' ' || value.find("  ") != View::npos) return false;
      for (char c : value)
        if (c == '\\' || c == '\t') return false;
    } else {
      size_t stop = v.find(';');
      value = v.substr(0, stop);
      v.remove_prefix(value.size());
      if (value.empty()) return false;
      for (char c : value)
        if (!IsTokenChar(c)) return false;
    }
    if (value.find("=?") != View::npos) return false;
    if (!v.empty() && v[0] != ';') return false;
    params[(*count)++] = {name, value};
  }
  return true;
}

// The parameter allowed of value "word[; allowed=...]": FALSE unless the value has that
// word and no other parameter; *found tells if the parameter was there.
bool ValueWith(View v, View word, View allowed, View* param, bool* found) {
  View w;
  Param params[2];
  int count = 0;
  if (!ParseValue(v, &w, params, &count) || w != word) return false;
  *found = false;
  for (int i = 0; i < count; ++i) {
    if (params[i].name != allowed) return false;
    *param = params[i].value;
    *found = true;
  }
  return true;
}

// The value of each byte in base64: 0 to 63, kPad for '=', kBad for any other.
constexpr int8_t kPad = -2, kBad = -1;
struct Base64Table {
  int8_t value[256];
  constexpr Base64Table() : value() {
    for (int i = 0; i < 256; ++i) value[i] = kBad;
    for (int i = 0; i < 26; ++i) value['A' + i] = int8_t(i), value['a' + i] = int8_t(26 + i);
    for (int i = 0; i < 10; ++i) value['0' + i] = int8_t(52 + i);
    value[int('+')] = 62;
    value[int('/')] = 63;
    value[int('=')] = kPad;
  }
};
constexpr Base64Table kBase64;

// Decodes strict base64 spread over lines: the alphabet alone, padding only to fill the
// last group of four.
class Base64 {
 public:
  explicit Base64(std::string* out) : m_out(out) {}
  bool Line(View line) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char* end = p + line.size();
    size_t at = m_out->size();
    m_out->resize(at + (line.size() + 3) / 4 * 3);
    unsigned char* out = reinterpret_cast<unsigned char*>(m_out->data()) + at;
    while (p < end) {
      // Whole groups of four, while the line is between groups.
      if (m_count == 0 && m_pad == 0) {
        while (end - p >= 4) {
          int a = kBase64.value[p[0]], b = kBase64.value[p[1]], c = kBase64.value[p[2]], d = kBase64.value[p[3]];
          if ((a | b | c | d) < 0) break;
          uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
          out[0] = uint8_t(v >> 16), out[1] = uint8_t(v >> 8), out[2] = uint8_t(v);
          out += 3;
          p += 4;
        }
        if (p == end) break;
      }
      int v = kBase64.value[*p++];
      if (v == kPad) {
        if (m_count + m_pad < 2 || m_count + m_pad >= 4) return false;
        ++m_pad;
        continue;
      }
      if (v < 0 || m_pad > 0) return false;
      m_acc = (m_acc << 6) | uint32_t(v);
      if (++m_count == 4) {
        out[0] = uint8_t(m_acc >> 16), out[1] = uint8_t(m_acc >> 8), out[2] = uint8_t(m_acc);
        out += 3;
        m_acc = 0;
        m_count = 0;
      }
    }
    m_out->resize(size_t(out - reinterpret_cast<unsigned char*>(m_out->data())));
    return true;
  }
  bool Finish() {
    if (m_pad == 0) return m_count == 0;
    if (m_count + m_pad != 4) return false;
    if (m_count == 2) {
      m_out->push_back(char(m_acc >> 4));
    } else {
      m_out->push_back(char(m_acc >> 10));
      m_out->push_back(char(m_acc >> 2));
    }
    return true;
  }

 private:
  std::string* m_out;
  uint32_t m_acc = 0;  // the bits of the group so far
  int m_count = 0;     // its characters of the alphabet
  int m_pad = 0;       // the '=' after them
};

}  // namespace

bool QuickMessageFiles(const char* data, size_t size, std::vector<PostOfficeFile>* files) {
  files->clear();
  // Printable ASCII, tab and LF only: the test has no early exit, so it vectorizes.
  unsigned bad = 0;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    bad |= unsigned(c < 0x20) & unsigned(c != '\t') & unsigned(c != '\n');
    bad |= unsigned(c > 0x7e);
  }
  if (bad) return false;
  Lines lines(data, data + size);
  Headers top;
  if (!ReadHeaders(&lines, true, &top) || !top.haveType) return false;
  View boundary;
  bool found = false;
  if (!ValueWith(top.type, "multipart/mixed", "boundary", &boundary, &found) || !found) return false;
  // A boundary ending in '-' would make its opening line a prefix of another's closing
  // line: refused.
  if (boundary.size() > 70 || boundary.back() == '-') return false;
  for (char c : boundary)
    if (!IsBoundaryChar(c)) return false;
  // The two boundary lines.
  std::string open = "--" + std::string(boundary);
  std::string close = open + "--";

  View line;
  if (!lines.Next(&line) || line != open) return false;
  for (;;) {
    Headers h;
    if (!ReadHeaders(&lines, false, &h) || !h.haveType) return false;
    View name, unused;
    bool named = false, textual = false;
    if (ValueWith(h.type, "text/plain", "charset", &unused, &found)) {
      if (h.haveDisposition) return false;
      if (h.haveEncoding && h.encoding != "7bit" && h.encoding != "8bit" && h.encoding != "quoted-printable" &&
          h.encoding != "base64")
        return false;
      textual = true;
    } else if (ValueWith(h.type, "application/octet-stream", "name", &name, &named)) {
      if (!h.haveEncoding || h.encoding != "base64") return false;
      if (h.haveDisposition) {
        View filename;
        if (!ValueWith(h.disposition, "attachment", "filename", &filename, &found)) return false;
        if (found) name = filename, named = true;
      }
      if (!named) return false;
    } else {
      return false;
    }
    PostOfficeFile* file = nullptr;
    if (!textual) {
      files->push_back({std::string(name), std::string()});
      file = &files->back();
    }
    Base64 decoder(file ? &file->data : nullptr);
    bool last = false;
    for (;;) {
      if (!lines.Next(&line)) return false;  // no closing boundary
      if (line.size() >= 2 && line[0] == '-' && line[1] == '-') {
        if (line == open) break;
        if (line == close) {
          last = true;
          break;
        }
        return false;
      }
      if (line.substr(0, 5) == "From ") return false;
      if (file && !decoder.Line(line)) return false;
    }
    if (file && !decoder.Finish()) return false;
    if (last) return lines.AtEnd();
  }
}

}  // namespace vimstore
