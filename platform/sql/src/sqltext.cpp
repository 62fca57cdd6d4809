#include "sqltext.h"

#include <cstring>
#include <strings.h>

namespace sqltext {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Skips blanks and comments from i; false when a block comment is not closed.
bool SkipFiller(std::string_view s, size_t* i) {
  while (*i < s.size()) {
    if (IsBlank(s[*i])) {
      ++*i;
    } else if (s.compare(*i, 2, "--") == 0) {
      *i = s.size();
    } else if (s.compare(*i, 2, "/*") == 0) {
      const size_t end = s.find("*/", *i + 2);
      if (end == std::string_view::npos) return false;
      *i = end + 2;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace

bool SingleSelect(std::string_view text, std::string* statement) {
  statement->clear();
  size_t i = 0;
  if (!SkipFiller(text, &i)) return false;
  const size_t start = i;
  size_t word = i;
  while (word < text.size() && IsWordChar(text[word])) ++word;
  const std::string_view first = text.substr(start, word - start);
  if (!(first.size() == 6 && strncasecmp(first.data(), "SELECT", 6) == 0) &&
      !(first.size() == 4 && strncasecmp(first.data(), "WITH", 4) == 0))
    return false;

  // The end of the statement: the first semicolon outside quotes and comments.
  size_t end = text.size();
  for (i = word; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      // A doubled quote character stays inside; the quote ends at a single one.
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= text.size()) return false;
        if (text[j] != c) continue;
        if (j + 1 < text.size() && text[j + 1] == c) {
          ++j;
          continue;
        }
        break;
      }
      i = j;
    } else if (c == '-' || c == '/') {
      size_t j = i;
      if (!SkipFiller(text, &j)) return false;
      if (j > i) i = j - 1;
    } else if (c == ';') {
      end = i;
      break;
    }
  }
  if (end < text.size()) {
    size_t rest = end + 1;
    // Only blanks, comments and empty statements may follow.
    for (;;) {
      if (!SkipFiller(text, &rest)) return false;
      if (rest < text.size() && text[rest] == ';') {
        ++rest;
        continue;
      }
      break;
    }
    if (rest != text.size()) return false;
  }
  size_t stop = end;
  while (stop > start && IsBlank(text[stop - 1])) --stop;
  statement->assign(text.substr(start, stop - start));
  return true;
}

namespace {

// A value as one attribute: in braces when it could be read as more, or when asked.
void AppendValue(std::string* out, std::string_view v, bool braces) {
  if (!braces) {
    braces = v.empty() || IsBlank(v.front()) || IsBlank(v.back());
    for (char c : v) braces = braces || c == ';' || c == '{' || c == '}' || c == '=';
  }
  if (!braces) {
    out->append(v);
    return;
  }
  out->push_back('{');
  for (char c : v) {
    out->push_back(c);
    if (c == '}') out->push_back('}');
  }
  out->push_back('}');
}

}  // namespace

bool ConnectionString(const Login& login, std::string* out) {
  out->clear();
  std::string_view server = login.server;
  while (!server.empty() && (IsBlank(server.back()) || server.back() == ';')) server.remove_suffix(1);
  while (!server.empty() && IsBlank(server.front())) server.remove_prefix(1);
  if (server.empty()) return false;
  // A driver uses the first of repeated keywords: the switches that keep the password out
  // of the driver's logs go first.
  out->append("CommLog=0;Debug=0;");
  if (server.find('=') != std::string_view::npos) {
    out->append(server);
  } else {
    out->append("DSN=");
    AppendValue(out, server, false);
  }
  if (login.hasUser) {
    out->append(";UID=");
    AppendValue(out, login.user, false);
  }
  if (login.hasPassword) {
    out->append(";PWD=");
    AppendValue(out, login.password, true);
  }
  return true;
}

void Wipe(std::string* s) {
  if (s->capacity() > 0) explicit_bzero(s->data(), s->capacity());
  s->clear();
}

}  // namespace sqltext
