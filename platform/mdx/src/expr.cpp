// The tag expression language: field names (an "alias->" prefix is skipped), constants
// ('text', "text", numbers, .T. and .F.), + and - on texts (concatenation; - moves the
// first operand's trailing blanks to the end), on numbers and on dates and numbers, * and
// /, the comparisons = == <> # != < <= > >= and $ (contained in), .AND. .OR. .NOT., and the
// functions below. Function and field names are case-blind.
#include "expr.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mdx::detail {

namespace {

// These values double as row numbers of kFns and are stored in a call node's fn, which Expr::Run
// switches on. kFnCount sizes the table, so it has to stay last.
enum Fn {
  kUpper, kLower, kSubstr, kLeft, kRight, kTrim, kRtrim, kLtrim, kStr, kVal, kDtos, kDtoc,
  kCtod, kIif, kRecnoFn, kDeletedFn, kYear, kMonth, kDay, kFnCount,
};

// minArgs and maxArgs are checked in Parser::Call before an argument is looked at, so the cases
// there can index the required arguments freely.
struct FnDesc {
  const char* name;
  int minArgs, maxArgs;
};
// The rows stand in the order of Fn, because Call takes the row where the name matches as the Fn
// value. A new function needs its row at the same position as its enumerator.
constexpr FnDesc kFns[kFnCount] = {
    {"UPPER", 1, 1}, {"LOWER", 1, 1}, {"SUBSTR", 2, 3}, {"LEFT", 2, 2},  {"RIGHT", 2, 2},
    {"TRIM", 1, 1},  {"RTRIM", 1, 1}, {"LTRIM", 1, 1},  {"STR", 1, 3},   {"VAL", 1, 1},
    {"DTOS", 1, 1},  {"DTOC", 1, 1},  {"CTOD", 1, 1},   {"IIF", 3, 3},   {"RECNO", 0, 0},
    {"DELETED", 0, 0}, {"YEAR", 1, 1}, {"MONTH", 1, 1}, {"DAY", 1, 1},
};

constexpr size_t kMaxText = 220;
// Bounds the recursion of the parser, and with it the depth of the tree that Expr::Run walks. A
// pair of parentheses or a function call costs two levels, so 31 nested pairs compile and the 32nd
// fails.
constexpr int kMaxDepth = 64;

// Windows-1252 case mapping: ASCII letters, the accented letters from 0xC0, and the four
// letters of the 0x80 row.
unsigned char Upper(unsigned char c) {
  // Each mapping replaces one byte by one byte, so UPPER and LOWER keep the length of their
  // argument, as Call assumes. Example: 0xE9 (e acute) becomes 0xC9. 0xF7 is the division sign and
  // has no capital; the capital of 0xFF lies outside the pattern, at 0x9F.
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return c - 32;
  if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16;
  if (c == 0xFF) return 0x9F;
  return c;
}
unsigned char Lower(unsigned char c) {
  // Mirror of Upper. 0xD7 is the multiplication sign, and 0xDF (sharp s) has no single-byte
  // capital, so both stay as they are in either direction.
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
  if (c == 0x9F) return 0xFF;
  return c;
}

// Strips blanks only, not tabs or zero bytes. The result is a view into the caller's text, which
// has to outlive it.
std::string_view TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}
std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// strtod needs a terminated string and a view of a record field has no terminator, so the trimmed
// text is copied first, cut to 63 characters.
double ParseNumber(std::string_view s) {
  char buf[64];
  s = TrimLeft(TrimRight(s));
  size_t n = std::min(s.size(), sizeof buf - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return std::strtod(buf, nullptr);  // a text without a number gives 0, as VAL does
}

// Accepts digits alone: a blank, a sign or an empty text gives -1, which DayFromStored turns into
// the blank date. There is no overflow check, so callers pass short pieces (four digits at most
// here).
int32_t ParseDigits(std::string_view s) {
  int32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return s.empty() ? -1 : v;
}

// A stored date field (YYYYMMDD); 0 for blanks or anything that is not a date.
int32_t DayFromStored(std::string_view s) {
  if (s.size() != 8) return 0;
  int32_t y = ParseDigits(s.substr(0, 4)), m = ParseDigits(s.substr(4, 2)),
          d = ParseDigits(s.substr(6, 2));
  if (y < 0 || m < 0 || d < 0) return 0;
  return DayFromDate(y, m, d);
}

}  // namespace

// Serves field and function names as well as the parser's tokens, which is why .and. is read like
// .AND.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Numbers the days so that 1 January of year 1 is day 1, which leaves 0 free to mean a blank or
// impossible date. For that day yy is 0 and mm is 10, so the sum is 306 + 1 - 306 = 1. Years
// outside 1 to 9999 and days such as 29 February 2023 give 0.
int32_t DayFromDate(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return 0;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap)) return 0;
  // Days before the year, then before the month (March-based to put the leap day last).
  int64_t yy = y - (m <= 2), mm = (m + 9) % 12;
  // With March as month 0, (153 * mm + 2) / 5 gives the days before the month: 0 for March, 31 for
  // April, 61 for May, 306 for January.
  int64_t days = 365 * yy + yy / 4 - yy / 100 + yy / 400 + (153 * mm + 2) / 5 + d - 306;
  return static_cast<int32_t>(days);
}

// Expects a positive day number; the callers here test for the blank date first. Day 1 gives z =
// 306, era 0, yoe 0, doy 306 and mp 10, hence day 1, month 1, and year 0 + 1, since January and
// February belong to the next calendar year.
void DateFromDay(int32_t n, int* year, int* month, int* day) {
  // Inverse of the March-based count above.
  int64_t z = static_cast<int64_t>(n) + 305;  // days from 1 March of year 0
  // 146097 is the number of days in 400 Gregorian years. The corrections in yoe take out the leap
  // days, so that dividing by 365 gives the year within that period.
  int64_t era = z / 146097, doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(era * 400 + yoe + (*month <= 2));
}

// Byte 0 holds the decimal exponent biased by 0x34, byte 1 the digit count shifted left by two
// with the sign in the top bit, and the other ten bytes the digits, two per byte, high half first.
// 123.45 has exponent 3 and five digits: 0x37, 0x14, 0x12, 0x34, 0x50, then zeros. Zero,
// infinities and NaN are all stored as 0x34, 0x04 and zeros.
void EncodeNumber(double v, uint8_t out[12]) {
  std::memset(out, 0, 12);
  out[0] = 0x34;
  out[1] = 0x04;
  if (!std::isfinite(v) || v == 0) return;
  char buf[40];
  // Fifteen significant digits: every decimal value a field can hold up to that many digits
  // comes back with its own digits, not the binary fraction's tail.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));  // d.dddddddddddddde±xx
  char digits[17];
  int nd = 0;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[nd++] = *p;
  // printf puts the point after the first digit, while this form puts it before, so the exponent
  // goes up by one: 1.2345e+02 is stored as 0.12345 with exponent 3.
  int exponent = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  while (nd > 1 && digits[nd - 1] == '0') --nd;
  if (exponent > 0x7F - 0x34 || exponent < -0x34) return;  // outside the form: as zero
  out[0] = static_cast<uint8_t>(0x34 + exponent);
  out[1] = static_cast<uint8_t>((nd << 2) | (v < 0 ? 0x80 : 0));
  for (int i = 0; i < nd; ++i)
    out[2 + i / 2] |= static_cast<uint8_t>((digits[i] - '0') << (i % 2 ? 0 : 4));
}

// Adds up all twenty digit places without looking at the digit count, since unused places are
// zero. Digit i weighs 10 to the power (exponent - 1 - i).
double DecodeNumber(const uint8_t in[12]) {
  double v = 0;
  for (int i = 0; i < 20; ++i) {
    int digit = (in[2 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
    v += digit * std::pow(10.0, (in[0] - 0x34) - 1 - i);
  }
  return (in[1] & 0x80) ? -v : v;
}

// Compares the encoded form directly, without converting to double. Signs are compared first, and
// a number whose digits are all zero counts as 0 whatever its sign bit says.
int CompareNumber(const uint8_t* a, const uint8_t* b) {
  auto sign = [](const uint8_t* x) {
    for (int i = 2; i < 12; ++i)
      if (x[i]) return (x[1] & 0x80) ? -1 : 1;
    return 0;
  };
  int sa = sign(a), sb = sign(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  // Works because EncodeNumber leaves no leading zero digit: the larger exponent is then the
  // larger magnitude, and equal exponents leave it to the digits. Below zero the order turns
  // round: -5 (0x35) against -12 (0x36) gives c = -1, returned as 1.
  int c = a[0] != b[0] ? (a[0] < b[0] ? -1 : 1) : std::memcmp(a + 2, b + 2, 10);
  if (c != 0) c = c < 0 ? -1 : 1;
  return sa < 0 ? -c : c;
}

// A blank date is stored as 0.0 and so sorts before every real one. The shifts write the low byte
// of the double first, whatever the byte order of the machine.
void EncodeDate(int32_t dayNumber, uint8_t out[8]) {
  double jd = dayNumber > 0 ? dayNumber + kJulianOffset : 0.0;
  uint64_t bits;
  std::memcpy(&bits, &jd, 8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// --- Compiler ---------------------------------------------------------------------------

class Parser {
 public:
  // A recursive-descent parser with one method per precedence level, from Or (loosest) down to
  // Primary. Each method returns the index of the node it built, or -1, which callers pass up
  // unchanged. It keeps views and pointers only, so text, host and expression must outlive it.
  Parser(std::string_view text, Host* host, Expr* e) : s_(text), host_(host), e_(e) {}

  // The whole text has to be used up: anything left over, such as a second operand without an
  // operator, makes the expression fail.
  int Run() {
    int root = Or(0);
    Skip();
    if (root < 0 || pos_ != s_.size()) return kErrExpr;
    e_->root_ = root;
    return 0;
  }

 private:
  using Node = Expr::Node;

  void Skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // On a mismatch only the blanks are consumed, so callers can try one token after another at the
  // same place.
  bool Eat(std::string_view tok) {
    Skip();
    if (s_.size() - pos_ < tok.size() || !SameName(s_.substr(pos_, tok.size()), tok))
      return false;
    pos_ += tok.size();
    return true;
  }
  // Appending may move the nodes, so a reference from At must not be kept across a call to Add or
  // to another parsing method. Indexes stay valid, which is why args holds indexes.
  int Add(Node n) {
    e_->nodes_.push_back(std::move(n));
    return static_cast<int>(e_->nodes_.size() - 1);
  }
  const Node& At(int i) const { return e_->nodes_[i]; }

  // Checks the operand types and fixes the result type at compile time, so Expr::Run can trust
  // them. Passing a negative a or b is allowed and gives -1, which lets callers hand in a parse
  // result untested.
  int Binary(Expr::Op op, int a, int b) {
    if (a < 0 || b < 0) return -1;
    Node n;
    n.op = op;
    n.args = {a, b};
    VType ta = At(a).type, tb = At(b).type;
    switch (op) {
      case Expr::kAnd:
      case Expr::kOr:
        if (ta != VType::L || tb != VType::L) return -1;
        n.type = VType::L;
        break;
      case Expr::kAdd:
      case Expr::kSub:
        if (ta == VType::C && tb == VType::C) {
          n.type = VType::C;
          // The length of a text node is the longest result it can give. The sum holds for - as
          // well, because the blanks it moves are kept.
          n.length = static_cast<uint16_t>(std::min<int>(At(a).length + At(b).length, 0xFFFF));
        } else if (ta == VType::N && tb == VType::N) {
          n.type = VType::N;
        } else if (ta == VType::D && tb == VType::N) {
          n.type = VType::D;
        } else if (op == Expr::kAdd && ta == VType::N && tb == VType::D) {
          n.type = VType::D;
        } else if (op == Expr::kSub && ta == VType::D && tb == VType::D) {
          n.type = VType::N;
        } else {
          return -1;
        }
        break;
      case Expr::kMul:
      case Expr::kDiv:
        if (ta != VType::N || tb != VType::N) return -1;
        n.type = VType::N;
        break;
      case Expr::kContains:
        if (ta != VType::C || tb != VType::C) return -1;
        n.type = VType::L;
        break;
      default:  // comparisons
        if (ta != tb) return -1;
        n.type = VType::L;
        break;
    }
    return Add(std::move(n));
  }

  // The loops here and in And, Sum and Product group from the left: 10 - 3 - 2 is (10 - 3) - 2 =
  // 5.
  int Or(int depth) {
    if (depth > kMaxDepth) return -1;
    int a = And(depth + 1);
    while (a >= 0 && Eat(".OR.")) a = Binary(Expr::kOr, a, And(depth + 1));
    return a;
  }
  int And(int depth) {
    int a = Not(depth);
    while (a >= 0 && Eat(".AND.")) a = Binary(Expr::kAnd, a, Not(depth));
    return a;
  }
  // Sits above Compare, so .NOT. A = B negates the whole comparison rather than A.
  int Not(int depth) {
    if (Eat(".NOT.")) {
      if (depth > kMaxDepth) return -1;
      int a = Not(depth + 1);
      if (a < 0 || At(a).type != VType::L) return -1;
      Node n;
      n.op = Expr::kNot;
      n.type = VType::L;
      n.args = {a};
      return Add(std::move(n));
    }
    return Compare(depth);
  }
  // Takes at most one comparison. In A = B = C the second = is left unread, and Run then refuses
  // the text.
  int Compare(int depth) {
    int a = Sum(depth);
    if (a < 0) return a;
    // The two-character operators have to come before their first characters: if < were tried
    // first, <= would leave a stray = behind.
    static constexpr struct {
      const char* tok;
      Expr::Op op;
    } kOps[] = {{"==", Expr::kEq}, {"<>", Expr::kNe}, {"!=", Expr::kNe}, {"<=", Expr::kLe},
                {">=", Expr::kGe}, {"=", Expr::kEq},  {"#", Expr::kNe},  {"<", Expr::kLt},
                {">", Expr::kGt},  {"$", Expr::kContains}};
    for (const auto& o : kOps)
      if (Eat(o.tok)) return Binary(o.op, a, Sum(depth));
    return a;
  }
  int Sum(int depth) {
    int a = Product(depth);
    while (a >= 0) {
      if (Eat("+")) a = Binary(Expr::kAdd, a, Product(depth));
      else if (Eat("-")) a = Binary(Expr::kSub, a, Product(depth));
      else break;
    }
    return a;
  }
  int Product(int depth) {
    int a = Unary(depth);
    while (a >= 0) {
      if (Eat("*")) a = Binary(Expr::kMul, a, Unary(depth));
      else if (Eat("/")) a = Binary(Expr::kDiv, a, Unary(depth));
      else break;
    }
    return a;
  }
  // The depth grows with each sign, because a row of signs recurses without passing through Or,
  // where depth is otherwise checked.
  int Unary(int depth) {
    if (depth > kMaxDepth) return -1;
    if (Eat("-")) {
      int a = Unary(depth + 1);
      if (a < 0 || At(a).type != VType::N) return -1;
      Node n;
      n.op = Expr::kNeg;
      n.type = VType::N;
      n.args = {a};
      return Add(std::move(n));
    }
    if (Eat("+")) return Unary(depth + 1);
    return Primary(depth);
  }

  int Constant(Value v, uint16_t length = 0) {
    Node n;
    n.op = Expr::kConst;
    n.type = v.type;
    n.length = length;
    n.constant = std::move(v);
    return Add(std::move(n));
  }

  int Primary(int depth) {
    Skip();
    if (pos_ >= s_.size()) return -1;
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      int a = Or(depth + 1);
      return a >= 0 && Eat(")") ? a : -1;
    }
    if (c == '\'' || c == '"') {
      size_t end = s_.find(c, pos_ + 1);
      if (end == std::string_view::npos) return -1;
      Value v;
      v.text = std::string(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      uint16_t len = static_cast<uint16_t>(v.text.size());
      return Constant(std::move(v), len);
    }
    // Has to be tested before numbers, which may also begin with a dot. After the token, pos_ - 2
    // is its letter.
    if (Eat(".T.") || Eat(".F.")) {
      Value v;
      v.type = VType::L;
      v.logical = std::toupper(static_cast<unsigned char>(s_[pos_ - 2])) == 'T';
      return Constant(std::move(v));
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      size_t start = pos_;
      while (pos_ < s_.size() &&
             (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.'))
        ++pos_;
      Value v;
      v.type = VType::N;
      v.number = ParseNumber(s_.substr(start, pos_ - start));
      return Constant(std::move(v));
    }
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) return -1;
    std::string_view name = Name();
    if (Eat("->")) {  // an alias: the table is always the host's
      Skip();
      name = Name();
      if (name.empty()) return -1;
    }
    if (Eat("(")) return Call(name, depth);
    return Field(name);
  }

  std::string_view Name() {
    size_t start = pos_;
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
      ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // Host::FindField takes names of at most 10 characters, so longer ones are refused before it is
  // asked. The description is copied into the node, and evaluation does not go back to the host.
  int Field(std::string_view name) {
    if (name.size() > 10) return -1;
    Node n;
    n.op = Expr::kField;
    if (host_->FindField(name, &n.field) != 0) return -1;
    switch (n.field.type) {
      case 'C': n.type = VType::C; n.length = n.field.length; break;
      case 'N':
      case 'F': n.type = VType::N; break;
      case 'D': n.type = VType::D; break;
      case 'L': n.type = VType::L; break;
      default: return -1;  // binary numbers, memos: nothing an expression can read
    }
    return Add(std::move(n));
  }

  // A constant number argument, for the lengths that fix a text's size.
  int ConstArg(int node, int fallback) const {
    const Node& n = At(node);
    if (n.op != Expr::kConst || n.type != VType::N) return fallback;
    double v = n.constant.number;
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
  }

  int Call(std::string_view name, int depth) {
    int fn = -1;
    for (int i = 0; i < kFnCount; ++i)
      if (SameName(name, kFns[i].name)) fn = i;
    if (fn < 0) return -1;  // a function this engine does not know
    std::vector<int> args;
    if (!Eat(")")) {
      do {
        int a = Or(depth + 1);
        if (a < 0) return -1;
        args.push_back(a);
      } while (Eat(","));
      if (!Eat(")")) return -1;
    }
    int argc = static_cast<int>(args.size());
    // Must come before the switch, because type(i) and len(i) index args without a check of their
    // own.
    if (argc < kFns[fn].minArgs || argc > kFns[fn].maxArgs) return -1;
    auto type = [&](int i) { return At(args[i]).type; };
    auto len = [&](int i) { return At(args[i]).length; };
    Node n;
    n.op = Expr::kCall;
    n.fn = fn;
    switch (fn) {
      case kUpper: case kLower: case kTrim: case kRtrim: case kLtrim:
        if (type(0) != VType::C) return -1;
        n.type = VType::C;
        n.length = len(0);
        break;
      case kSubstr: {
        if (type(0) != VType::C || type(1) != VType::N || (argc == 3 && type(2) != VType::N))
          return -1;
        // For a 10-character field, SUBSTR(F, 3, 4) has rest = 8 and length 4, while SUBSTR(F, 8,
        // 5) has rest = 3 and so length 3.
        int start = std::max(ConstArg(args[1], 1), 1);
        int rest = std::max(len(0) - start + 1, 0);
        n.type = VType::C;
        n.length = static_cast<uint16_t>(argc == 3 ? std::min(ConstArg(args[2], rest), rest)
                                                   : rest);
        break;
      }
      case kLeft: case kRight:
        if (type(0) != VType::C || type(1) != VType::N) return -1;
        n.type = VType::C;
        n.length = static_cast<uint16_t>(std::min<int>(ConstArg(args[1], len(0)), len(0)));
        break;
      case kStr:
        for (int i = 0; i < argc; ++i)
          if (type(i) != VType::N) return -1;
        n.type = VType::C;
        n.length = static_cast<uint16_t>(argc >= 2 ? ConstArg(args[1], 10) : 10);
        break;
      case kVal:
        if (type(0) != VType::C) return -1;
        n.type = VType::N;
        break;
      case kDtos: case kDtoc:
        if (type(0) != VType::D) return -1;
        n.type = VType::C;
        n.length = 8;
        break;
      case kCtod:
        if (type(0) != VType::C) return -1;
        n.type = VType::D;
        break;
      case kIif:
        if (type(0) != VType::L || type(1) != type(2)) return -1;
        n.type = type(1);
        // The condition differs from record to record, so the longer branch sets the length.
        n.length = std::max(len(1), len(2));
        break;
      case kRecnoFn:
        // RECNO and DELETED get node kinds of their own, since they read the record itself and
        // have no arguments to evaluate.
        n.op = Expr::kRecno;
        n.type = VType::N;
        break;
      case kDeletedFn:
        n.op = Expr::kDeleted;
        n.type = VType::L;
        break;
      default:  // YEAR, MONTH, DAY
        if (type(0) != VType::D) return -1;
        n.type = VType::N;
        break;
    }
    n.args = std::move(args);
    return Add(std::move(n));
  }

  std::string_view s_;
  size_t pos_ = 0;
  Host* host_;
  Expr* e_;
};

// A failed compile leaves no nodes, and Eval then answers kErrExpr instead of running half a tree.
// A text of blanks alone is refused too.
int Expr::Compile(std::string_view text, Host* host) {
  nodes_.clear();
  if (text.size() > kMaxText || TrimLeft(TrimRight(text)).empty()) return kErrExpr;
  Parser p(text, host, this);
  if (p.Run() != 0) {
    nodes_.clear();
    return kErrExpr;
  }
  return 0;
}

int Expr::Eval(const Record& record, Value* out) const {
  if (nodes_.empty() || record.data == nullptr) return kErrExpr;
  return Run(root_, record, out);
}

// Evaluates the node's operands by recursion and fills the member of out that matches the node's
// type. The first failure ends the evaluation, and out then holds nothing usable.
int Expr::Run(int index, const Record& rec, Value* out) const {
  const Node& n = nodes_[index];
  out->type = n.type;
  Value a, b, c;
  auto arg = [&](int i, Value* v) { return Run(n.args[i], rec, v); };
  switch (n.op) {
    case kConst:
      *out = n.constant;
      return 0;
    case kField: {
      // Reads straight from the stored record, which has to be at least offset + length bytes
      // long.
      std::string_view raw(reinterpret_cast<const char*>(rec.data) + n.field.offset,
                           n.field.length);
      switch (n.type) {
        case VType::C: out->text.assign(raw); break;
        case VType::N: out->number = ParseNumber(raw); break;
        case VType::D: out->day = DayFromStored(raw); break;
        case VType::L:
          // strchr also finds the terminating zero of its list, so the last test is needed to keep
          // a zero byte from counting as true.
          out->logical = !raw.empty() && std::strchr("TtYy", raw[0]) != nullptr && raw[0];
          break;
      }
      return 0;
    }
    case kRecno:
      out->number = rec.recno;
      return 0;
    case kDeleted:
      out->logical = rec.data[0] == '*';
      return 0;
    case kNeg:
      if (arg(0, &a)) return kErrExpr;
      out->number = -a.number;
      return 0;
    case kNot:
      if (arg(0, &a)) return kErrExpr;
      out->logical = !a.logical;
      return 0;
    case kCall:
      break;
    default: {
      // Both sides are evaluated even when the first already decides .AND. or .OR., so a failure
      // on the right is never hidden.
      if (arg(0, &a) || arg(1, &b)) return kErrExpr;
      VType t = a.type;
      switch (n.op) {
        case kAnd: out->logical = a.logical && b.logical; return 0;
        case kOr: out->logical = a.logical || b.logical; return 0;
        case kAdd:
        case kSub:
          if (t == VType::C) {
            if (n.op == kAdd) {
              out->text = a.text + b.text;
            } else {
              // "AB  " - "CD" gives "ABCD  ": the two blanks move to the end and the total length
              // stays 6.
              std::string_view head = TrimRight(a.text);
              out->text = std::string(head) + b.text +
                          std::string(a.text.size() - head.size(), ' ');
            }
          } else if (n.type == VType::D) {
            // The date may stand on either side of +, so the day and the number are picked by the
            // type of the left operand. A blank date stays blank, and a result outside years 1 to
            // 9999 becomes blank.
            int32_t day = t == VType::D ? a.day : b.day;
            double delta = t == VType::D ? b.number : a.number;
            if (n.op == kSub) delta = -delta;
            out->day = day == 0 ? 0 : static_cast<int32_t>(day + std::floor(delta));
            if (out->day < 1 || out->day > DayFromDate(9999, 12, 31)) out->day = 0;
          } else if (t == VType::D) {
            out->number = static_cast<double>(a.day) - b.day;
          } else {
            out->number = n.op == kAdd ? a.number + b.number : a.number - b.number;
          }
          return 0;
        case kMul: out->number = a.number * b.number; return 0;
        // Division by zero yields 0 rather than an error, so such a record still gets a value.
        case kDiv: out->number = b.number == 0 ? 0 : a.number / b.number; return 0;
        // An empty left text is contained in every text.
        case kContains: out->logical = b.text.find(a.text) != std::string::npos; return 0;
        default: break;
      }
      int cmp;
      if (t == VType::C) {
        // dBASE text comparison: the right side's length decides (= is a prefix match).
        size_t len = b.text.size();
        // "SMITH" = "SM" is true, but "SM" = "SMITH" is false, and an empty right side equals
        // everything. The ordering operators compare the full texts instead.
        if (n.op == kEq || n.op == kNe) {
          cmp = a.text.compare(0, len, b.text);
          if (a.text.size() < len) cmp = a.text.compare(b.text);
        } else {
          cmp = a.text.compare(b.text);
        }
      } else if (t == VType::N) {
        cmp = a.number < b.number ? -1 : a.number > b.number;
      } else if (t == VType::D) {
        cmp = a.day < b.day ? -1 : a.day > b.day;
      } else {
        cmp = static_cast<int>(a.logical) - static_cast<int>(b.logical);
      }
      switch (n.op) {
        case kEq: out->logical = cmp == 0; break;
        case kNe: out->logical = cmp != 0; break;
        case kLt: out->logical = cmp < 0; break;
        case kLe: out->logical = cmp <= 0; break;
        case kGt: out->logical = cmp > 0; break;
        default: out->logical = cmp >= 0; break;
      }
      return 0;
    }
  }
  // Function calls.
  for (size_t i = 0; i < n.args.size() && i < 3; ++i)
    if (arg(static_cast<int>(i), i == 0 ? &a : i == 1 ? &b : &c)) return kErrExpr;
  std::string& t = out->text;
  switch (n.fn) {
    case kUpper:
    case kLower:
      t = a.text;
      for (char& ch : t)
        ch = static_cast<char>(n.fn == kUpper ? Upper(static_cast<unsigned char>(ch))
                                              : Lower(static_cast<unsigned char>(ch)));
      return 0;
    case kTrim:
    case kRtrim: t.assign(TrimRight(a.text)); return 0;
    case kLtrim: t.assign(TrimLeft(a.text)); return 0;
    case kSubstr: {
      double start = std::floor(b.number);
      // A start before the first or past the last character gives an empty text, and the check
      // also keeps substr from throwing.
      if (start < 1 || start > static_cast<double>(a.text.size())) {
        t.clear();
        return 0;
      }
      size_t from = static_cast<size_t>(start) - 1;
      size_t count = a.text.size() - from;
      if (n.args.size() == 3) count = c.number <= 0 ? 0 : std::min<double>(count, c.number);
      t = a.text.substr(from, count);
      return 0;
    }
    case kLeft:
    case kRight: {
      size_t count = b.number <= 0 ? 0 : std::min<double>(a.text.size(), b.number);
      t = n.fn == kLeft ? a.text.substr(0, count) : a.text.substr(a.text.size() - count);
      return 0;
    }
    case kStr: {
      int width = n.args.size() >= 2 ? static_cast<int>(b.number) : 10;
      int dec = n.args.size() >= 3 ? static_cast<int>(c.number) : 0;
      width = std::clamp(width, 1, 255);
      // Leaves room for the point and one digit before it: with width 5 at most 3 decimals are
      // used.
      dec = std::clamp(dec, 0, std::max(width - 2, 0));
      // Halves round away from zero.
      double scale = std::pow(10.0, dec);
      // Rounded here because printf would take an exact half to the even neighbour: 2.5 without
      // decimals becomes 3, not 2.
      double v = std::round(a.number * scale) / scale;
      char buf[400];
      int len = std::snprintf(buf, sizeof buf, "%*.*f", width, dec, v);
      // A number that does not fit becomes asterisks: 123.456 with width 5 and 2 decimals prints
      // as 123.46, six characters, so the result is "*****". As width is at most 255, a text cut
      // off by buf is never used, for its len exceeds width.
      t = len < 0 || len > width ? std::string(width, '*') : std::string(buf, len);
      return 0;
    }
    case kVal: out->number = ParseNumber(a.text); return 0;
    case kDtos:
    case kDtoc: {
      if (a.day <= 0) {
        t = n.fn == kDtos ? "        " : "  /  /  ";
        return 0;
      }
      int y, m, d;
      DateFromDay(a.day, &y, &m, &d);
      char buf[16];
      // DTOS puts the year first, so its texts sort in date order; those of DTOC do not, and keep
      // only two digits of the year.
      if (n.fn == kDtos) std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
      else std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, y % 100);
      t = buf;
      return 0;
    }
    case kCtod: {
      // MM/DD/YY or MM/DD/YYYY; two-digit years are of the 1900s. Anything else is blank.
      int m = 0, d = 0, y = 0, used = 0;
      std::string s(TrimLeft(TrimRight(a.text)));
      out->day = 0;
      // %n records how much was read, and comparing it with the size rejects trailing characters:
      // 12/31/20011 stops after 20 01 and gives a blank date.
      if (std::sscanf(s.c_str(), "%2d/%2d/%4d%n", &m, &d, &y, &used) == 3 &&
          used == static_cast<int>(s.size())) {
        // Goes by the number of digits written, not by the value: 12/31/99 is 1999, while
        // 12/31/0099 is the year 99.
        if (s.size() - s.rfind('/') - 1 <= 2) y += 1900;
        out->day = DayFromDate(y, m, d);
      }
      return 0;
    }
    // Both branches have been evaluated by now, so a failure in the one not chosen fails the whole
    // IIF.
    case kIif:
      *out = a.logical ? b : c;
      return 0;
    default: {  // YEAR, MONTH, DAY of a blank date are 0
      int y = 0, m = 0, d = 0;
      if (a.day > 0) DateFromDay(a.day, &y, &m, &d);
      out->number = n.fn == kYear ? y : n.fn == kMonth ? m : d;
      return 0;
    }
  }
}

}  // namespace mdx::detail
