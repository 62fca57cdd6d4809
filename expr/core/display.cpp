// EXPRDISPLAY: compiled code turned back into formula text.
//
// The postfix code is replayed on a stack of text pieces (at most 40): operands push a
// piece, operators join the pieces they take. The code keeps its parentheses (opcode 18)
// and its argument separators (19), so the text needs no precedence rules of its own and
// parses back to the same code. The pieces share the caller's capacity: every piece
// counts its characters and a terminator, as if they lay back to back in the buffer.

#include <string>
#include <vector>

#include "exprconv.h"
#include "exprlib.h"

namespace expr {
namespace {

constexpr size_t kMaxPieces = 40;

class Pieces {
 public:
  explicit Pieces(size_t capacity) : capacity_(capacity) {}

  bool Push(std::string s) {
    if (pieces_.size() >= kMaxPieces || used_ + s.size() + 1 > capacity_) return false;
    used_ += s.size() + 1;
    pieces_.push_back(std::move(s));
    return true;
  }
  // Replaces the top piece by before + top + after.
  bool Wrap(const std::string& before, const std::string& after) {
    if (pieces_.empty()) return false;
    if (used_ + before.size() + after.size() > capacity_) return false;
    used_ += before.size() + after.size();
    pieces_.back() = before + pieces_.back() + after;
    return true;
  }
  // Joins the top two pieces with glue between them.
  bool Join(const std::string& glue) {
    if (pieces_.size() < 2) return false;
    if (used_ + glue.size() - 1 > capacity_) return false;  // the right one's nul goes
    std::string right = std::move(pieces_.back());
    pieces_.pop_back();
    pieces_.back() += glue + right;
    used_ += glue.size() - 1;  // one terminator less
    return true;
  }
  size_t Count() const { return pieces_.size(); }
  const std::string& Top() const { return pieces_.back(); }

 private:
  std::vector<std::string> pieces_;
  size_t used_ = 0;
  size_t capacity_;
};

// A text constant in single quotes, an inner quote doubled.
std::string Quoted(const char* text, size_t n) {
  std::string s = "'";
  for (size_t i = 0; i < n; ++i) {
    s.push_back(text[i]);
    if (text[i] == '\'') s.push_back('\'');
  }
  s.push_back('\'');
  return s;
}

// The operator word of the environment (and, not, or), or its default.
std::string Word(int index, const char* fallback) {
  const char* w = Lib().operatorWords[index];
  return std::string(" ") + (w ? w : fallback) + " ";
}

}  // namespace
}  // namespace expr

using namespace expr;

TALWEXPR_API int16_t EXPRDISPLAY(const uint8_t* code, uint16_t* capacity, char* out,
                                 ExprNameCallback names, ExprContext data) {
  using exprcodec::Get16;
  if (code == nullptr || capacity == nullptr || out == nullptr) return -2003;
  const ExprEnv& env = Env();
  Pieces pieces(*capacity);
  static const char* const kBinary[] = {nullptr, " < ", " > ", " <= ", " >= ", nullptr, nullptr, nullptr,
                                        " = ", " <> ", " + ", " - ", " * ", " / "};
  for (size_t pos = 0;; pos += exprcodec::InstructionSize(code, pos)) {
    const uint8_t op = code[pos];
    bool ok = true;
    switch (op) {
      case exprcodec::kEnd: {
        if (pieces.Count() != 1) return -2003;
        const std::string& text = pieces.Top();
        memcpy(out, text.c_str(), text.size() + 1);
        *capacity = static_cast<uint16_t>(*capacity - text.size() - 1);
        return 0;
      }
      case exprcodec::kNumber: {
        char buf[181];
        exprconv::FormatDecimalText(env, exprcodec::GetDouble(code + pos + 1), sizeof buf, buf);
        ok = pieces.Push(buf);
        break;
      }
      case exprcodec::kText:
      case exprcodec::kNumFormat:
      case exprcodec::kDateFormat: {
        std::string text(reinterpret_cast<const char*>(code + pos + 2), code[pos + 1]);
        if (op == exprcodec::kNumFormat) CONVNUMFMTFRM(text.data());
        else if (op == exprcodec::kDateFormat) text.resize(text.size() - CONVDATEFMTFRM(text.data()));
        ok = pieces.Push(Quoted(text.data(), strlen(text.c_str())));
        break;
      }
      case exprcodec::kField: {
        char name[180] = {};
        if (names == nullptr) return -2003;
        if (const int16_t rc = names(exprcodec::Get32(code + pos + 2), name, data); rc != 0) return rc;
        name[sizeof name - 1] = 0;
        ok = pieces.Push(name);
        break;
      }
      case exprcodec::kEmptyArgs: ok = pieces.Push(""); break;
      case exprcodec::kAnd: ok = pieces.Join(Word(0, "and")); break;
      case exprcodec::kOr: ok = pieces.Join(Word(2, "or")); break;
      case exprcodec::kNot:
        if (pieces.Count() == 0) return -2003;
        ok = pieces.Wrap(Word(1, "not"), "");
        break;
      case exprcodec::kNeg:
        if (pieces.Count() == 0) return -2003;
        ok = pieces.Wrap(" -", "");
        break;
      case exprcodec::kNextArg:
        if (pieces.Count() < 2) return -2003;
        ok = pieces.Join(std::string(1, env.listSep ? env.listSep : ',') + " ");
        break;
      case exprcodec::kParen:
        if (pieces.Count() == 0) return -2003;
        ok = pieces.Wrap("(", ")");
        break;
      case exprcodec::kCall: {
        const uint16_t fn = Get16(code + pos + 1);
        if (fn >= exprcodec::kFunctionCount || pieces.Count() == 0 || env.funcNames == nullptr) return -2003;
        // A call without arguments has the empty piece of its empty list.
        ok = pieces.Wrap(std::string(env.funcNames[fn]) + "(", ")");
        break;
      }
      default:
        if (op >= exprcodec::kLess && op <= exprcodec::kDiv && kBinary[op] != nullptr) {
          if (pieces.Count() < 2) return -2003;
          ok = pieces.Join(kBinary[op]);
        } else if (op > exprcodec::kDateFormat) {
          return -2003;
        }
        break;  // the header and the summary's skip show nothing
    }
    if (!ok) return -2000;
  }
}
