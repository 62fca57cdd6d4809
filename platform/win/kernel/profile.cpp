// INI files: parsing, lookup, editing and the atomic rewrite; the Windows directory.
//
// A file is kept as its lines, each with its own line end, so that a write changes only
// the lines it means to. Parsed files are cached by path and reread when the file's
// identity, size or modification time changes, so that a program that reads its settings
// often does not parse the file each time. The Linux path of a profile file is looked up
// once (the case-blind match of every component costs a call per component) and kept
// while a stat of it still finds a regular file; a read of a cached file then costs that
// one stat, and a change made by another program is still seen at the next read.
#include "win/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/paths.h"
#include "win/text.h"

namespace {

struct Line {
  std::string text;  // without the line end
  std::string eol;   // "\n", "\r\n" or "" (last line without an end)
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string name;   // section or key name, trimmed
  std::string value;  // entry value, trimmed
};

struct IniFile {
  std::vector<Line> lines;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (WinUpperChar(a[i]) != WinUpperChar(b[i])) return false;
  return true;
}

void Classify(Line& line) {
  std::string_view t = Trim(line.text);
  line.kind = Line::kOther;
  line.name.clear();
  line.value.clear();
  if (t.empty() || t.front() == ';') return;
  if (t.front() == '[') {
    size_t close = t.find(']');
    line.kind = Line::kSection;
    line.name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return;
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return;
  line.kind = Line::kEntry;
  line.name = Trim(t.substr(0, eq));
  line.value = Trim(t.substr(eq + 1));
}

IniFile Parse(const std::string& bytes) {
  IniFile ini;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t nl = bytes.find('\n', i);
    Line line;
    if (nl == std::string::npos) {
      line.text = bytes.substr(i);
      i = bytes.size();
    } else {
      size_t end = (nl > i && bytes[nl - 1] == '\r') ? nl - 1 : nl;
      line.text = bytes.substr(i, end - i);
      line.eol = bytes.substr(end, nl + 1 - end);
      i = nl + 1;
    }
    Classify(line);
    ini.lines.push_back(std::move(line));
  }
  return ini;
}

std::string Serialise(const IniFile& ini) {
  std::string out;
  for (const Line& l : ini.lines) out += l.text + l.eol;
  return out;
}

// The range [begin, end) of lines of the section that starts at line begin.
size_t SectionEnd(const IniFile& ini, size_t begin) {
  size_t i = begin + 1;
  while (i < ini.lines.size() && ini.lines[i].kind != Line::kSection) ++i;
  return i;
}

std::optional<size_t> FindSection(const IniFile& ini, std::string_view section, size_t from = 0) {
  for (size_t i = from; i < ini.lines.size(); ++i)
    if (ini.lines[i].kind == Line::kSection && SameName(ini.lines[i].name, section)) return i;
  return std::nullopt;
}

const Line* FindEntry(const IniFile& ini, std::string_view section, std::string_view key) {
  auto s = FindSection(ini, section);
  if (!s) return nullptr;
  for (size_t i = *s + 1, end = SectionEnd(ini, *s); i < end; ++i)
    if (ini.lines[i].kind == Line::kEntry && SameName(ini.lines[i].name, key)) return &ini.lines[i];
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The cache of parsed files.

struct Cached {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime;
  IniFile ini;
};

std::mutex gLock;
std::map<std::string, Cached> gCache;
std::atomic<unsigned> gWrites{0};  // files rewritten by this process

bool SameStat(const Cached& c, const struct stat& st) {
  return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size && c.mtime.tv_sec == st.st_mtim.tv_sec &&
         c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

bool ReadAll(int fd, std::string* out) {
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

const IniFile kEmpty;

// The parsed file at path; an empty file when it cannot be read. *st is what a stat of
// path gave, when known (statOk); a cached copy whose file still has the same identity,
// size and modification time is used without opening the file. REQUIRES: gLock held.
const IniFile& Load(const std::string& path, bool statOk = false, const struct stat* known = nullptr) {
  if (path.empty()) return kEmpty;
  struct stat st;
  if (statOk) st = *known;
  else statOk = stat(path.c_str(), &st) == 0;
  auto it = gCache.find(path);
  if (it != gCache.end() && statOk && S_ISREG(st.st_mode) && SameStat(it->second, st)) return it->second.ini;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    gCache.erase(path);
    return kEmpty;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    gCache.erase(path);
    return kEmpty;
  }
  std::string bytes;
  bool ok = ReadAll(fd, &bytes);
  close(fd);
  if (!ok) return kEmpty;
  Cached c{st.st_dev, st.st_ino, st.st_size, st.st_mtim, Parse(bytes)};
  return (gCache[path] = std::move(c)).ini;
}

// Profile names already matched to a file: the name as given with the Windows directory
// of the time, and the Linux path it led to. REQUIRES: gLock held for both.
std::map<std::pair<std::string, std::string>, std::string> gPaths;

bool InWindowsDirectory(LPCSTR file) { return strpbrk(file, "\\/:") == nullptr; }

// The Linux path of profile file (REQUIRES: not empty) and, when statOk comes back true,
// the stat of it. A path found earlier is taken again while it names a regular file;
// otherwise the name is matched anew and kept only when it names one (a file that is
// missing may still appear under another case). REQUIRES: gLock held.
std::string ResolveProfilePath(LPCSTR file, bool* statOk, struct stat* st) {
  const bool inWindowsDirectory = InWindowsDirectory(file);
  const std::string dir = inWindowsDirectory ? WinWindowsDirectory() : std::string();
  auto key = std::make_pair(dir, std::string(file));
  auto it = gPaths.find(key);
  if (it != gPaths.end()) {
    if (stat(it->second.c_str(), st) == 0 && S_ISREG(st->st_mode)) {
      *statOk = true;
      return it->second;
    }
    gPaths.erase(it);
  }
  std::string path = WinHostPath(inWindowsDirectory ? (dir + "/" + file).c_str() : file);
  *statOk = stat(path.c_str(), st) == 0;
  if (*statOk && S_ISREG(st->st_mode)) gPaths[key] = path;
  return path;
}

// The parsed profile file and, in *path, where it lives. REQUIRES: gLock held.
const IniFile& LoadProfile(LPCSTR file, std::string* path) {
  struct stat st;
  bool statOk = false;
  *path = ResolveProfilePath(file, &statOk, &st);
  if (!statOk) {
    gCache.erase(*path);
    return kEmpty;
  }
  return Load(*path, true, &st);
}

bool MakeDirectory(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectory(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAllFd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file at path by bytes: temporary file, fsync, rename, fsync of the directory.
bool Replace(const std::string& path, const std::string& bytes) {
  std::string target = path;
  char resolved[PATH_MAX];
  struct stat st;
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode) && realpath(path.c_str(), resolved)) {
    target = resolved;
    exists = stat(target.c_str(), &st) == 0;
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string temp = target + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  bool ok = WriteAllFd(fd, bytes) && (!exists || fchmod(fd, st.st_mode & 07777) == 0) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  gCache.erase(target);
  gCache.erase(path);
  ++gWrites;
  return true;
}

// A name or value as one line: a line break would start a new entry or section.
std::string OneLine(LPCSTR text) {
  std::string s = text;
  size_t cut = s.find_first_of("\r\n");
  if (cut != std::string::npos) s.resize(cut);
  return s;
}

int CopyOut(std::string_view text, LPSTR buf, int size) {
  if (buf == nullptr || size <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(buf, text.data(), n);
  buf[n] = 0;
  return static_cast<int>(n);
}

// Copies a list of names, each ended by a NUL, the list by a second NUL.
int CopyList(const std::vector<std::string>& names, LPSTR buf, int size) {
  if (buf == nullptr || size <= 0) return 0;
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  size_t pos = 0, room = static_cast<size_t>(size - 1);  // the last byte ends the list
  for (const std::string& name : names) {
    if (pos + name.size() + 1 > room) {
      size_t fit = room > pos ? room - pos : 0;
      memcpy(buf + pos, name.data(), fit);
      buf[size - 2] = 0;
      buf[size - 1] = 0;
      return size - 2;
    }
    memcpy(buf + pos, name.data(), name.size());
    pos += name.size();
    buf[pos++] = 0;
  }
  buf[pos] = 0;
  return static_cast<int>(pos > 0 ? pos : 0);
}

std::string HomeDirectory() {
  if (const char* home = getenv("HOME"); home && *home) return home;
  if (passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

const char* WinWindowsDirectory() {
  thread_local std::string dir;
  const char* env = getenv("BRISLE_WINDIR");
  dir = env && *env ? std::string(env) : HomeDirectory() + "/.config/brisle";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.c_str();
}

std::string WinProfilePath(LPCSTR file) {
  if (file == nullptr || *file == 0) return "";
  std::lock_guard<std::mutex> guard(gLock);
  struct stat st;
  bool statOk = false;
  return ResolveProfilePath(file, &statOk, &st);
}

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, int size, LPCSTR file) {
  if (buf == nullptr || size <= 0) return 0;
  std::lock_guard<std::mutex> guard(gLock);
  std::string path;
  const IniFile& ini = file && *file ? LoadProfile(file, &path) : kEmpty;
  if (section == nullptr || key == nullptr) {
    std::vector<std::string> names;
    if (section == nullptr) {
      for (const Line& l : ini.lines)
        if (l.kind == Line::kSection) names.push_back(l.name);
    } else if (auto s = FindSection(ini, section)) {
      for (size_t i = *s + 1, end = SectionEnd(ini, *s); i < end; ++i)
        if (ini.lines[i].kind == Line::kEntry) names.push_back(ini.lines[i].name);
    }
    return CopyList(names, buf, size);
  }
  if (const Line* e = FindEntry(ini, section, key)) return CopyOut(e->value, buf, size);
  return CopyOut(def ? def : "", buf, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(def);
  std::lock_guard<std::mutex> guard(gLock);
  std::string path;
  const Line* e = FindEntry(file && *file ? LoadProfile(file, &path) : kEmpty, section, key);
  if (e == nullptr || e->value.empty()) return static_cast<UINT>(def);
  const char* p = e->value.c_str();
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = std::min<long long>(v * 10 + (*p - '0'), 0xFFFFFFFFLL);
  return static_cast<UINT>(negative ? -v : v);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (section == nullptr || file == nullptr || *file == 0) return FALSE;
  std::lock_guard<std::mutex> guard(gLock);
  if (InWindowsDirectory(file) && !MakeDirectory(WinWindowsDirectory())) return FALSE;
  std::string path;
  IniFile ini = LoadProfile(file, &path);
  std::string before = Serialise(ini);
  std::string sec = OneLine(section);
  auto& lines = ini.lines;
  std::string eol = !lines.empty() && lines[0].eol == "\r\n" ? "\r\n" : "\n";

  if (key == nullptr) {
    while (auto s = FindSection(ini, sec)) lines.erase(lines.begin() + *s, lines.begin() + SectionEnd(ini, *s));
  } else if (value == nullptr) {
    std::string k = OneLine(key);
    for (auto s = FindSection(ini, sec); s; s = FindSection(ini, sec, *s + 1)) {
      for (size_t i = SectionEnd(ini, *s); i-- > *s + 1;)
        if (lines[i].kind == Line::kEntry && SameName(lines[i].name, k)) lines.erase(lines.begin() + i);
    }
  } else {
    std::string k = OneLine(key), v = OneLine(value);
    auto add = [&](size_t at, std::string text) {
      Line l;
      l.text = std::move(text);
      l.eol = eol;
      Classify(l);
      lines.insert(lines.begin() + at, std::move(l));
    };
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
    auto s = FindSection(ini, sec);
    if (!s) {
      if (!lines.empty() && !Trim(lines.back().text).empty()) add(lines.size(), "");
      add(lines.size(), "[" + sec + "]");
      s = lines.size() - 1;
    }
    size_t end = SectionEnd(ini, *s), last = *s;
    bool replaced = false;
    for (size_t i = *s + 1; i < end && !replaced; ++i) {
      Line& l = lines[i];
      if (l.kind == Line::kEntry && SameName(l.name, k)) {
        l.text = l.name + "=" + v;
        Classify(l);
        replaced = true;
      }
      if (!Trim(l.text).empty()) last = i;
    }
    if (!replaced) add(last + 1, k + "=" + v);
  }
  std::string after = Serialise(ini);
  if (after == before) return TRUE;  // nothing to change (a delete of what is not there)
  return Replace(path, after) ? TRUE : FALSE;
}

unsigned WinProfileWrites() { return gWrites.load(); }

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, int size) {
  return GetPrivateProfileString(section, key, def, buf, size, "WIN.INI");
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int def) { return GetPrivateProfileInt(section, key, def, "WIN.INI"); }

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileString(section, key, value, "WIN.INI");
}

namespace {

UINT CopyPath(const std::string& host, LPSTR buf, UINT size) {
  std::string dos = WinDosPath(host);
  if (buf && size > 0) CopyOut(dos, buf, static_cast<int>(size));
  return dos.size() < size ? static_cast<UINT>(dos.size()) : static_cast<UINT>(dos.size() + 1);
}

}  // namespace

UINT GetWindowsDirectory(LPSTR buf, UINT size) { return CopyPath(WinWindowsDirectory(), buf, size); }

UINT GetSystemDirectory(LPSTR buf, UINT size) {
  return CopyPath(std::string(WinWindowsDirectory()) + "/SYSTEM", buf, size);
}
