// DOS-style paths to Linux paths: separators, drive letters and case-blind matching.
#include "win/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// lstat looks at the entry itself, so a symbolic link counts as present even when its target is
// gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to ASCII case, or name itself.
std::string MatchComponent(const std::string& dir, const std::string& name) {
  std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  // An exact spelling wins over other cases and spares the directory scan.
  if (Exists(probe)) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  // A directory that cannot be opened, like a scan without a match, gives back the name as
  // written, so a path to a file yet to be created still comes out.
  if (d == nullptr) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string WinHostPath(const char* dosPath) {
  std::string in = dosPath ? dosPath : "";
  for (char& c : in)
    if (c == '\\') c = '/';

  std::string root;
  // The separators are already slashes here: "c:\a" looks up BRISLE_DRIVE_C and goes on with "/a".
  // "c:a" gives the same, as a path after a drive letter starts at the root of that drive.
  if (in.size() >= 2 && in[1] == ':' && std::isalpha(static_cast<unsigned char>(in[0]))) {
    std::string var = "BRISLE_DRIVE_";
    var += static_cast<char>(std::toupper(static_cast<unsigned char>(in[0])));
    const char* mapped = std::getenv(var.c_str());
    root = mapped && *mapped ? mapped : "";
    in = in.substr(2);
    if (in.empty() || in[0] != '/') in = "/" + in;
    while (!root.empty() && root.back() == '/') root.pop_back();
  }

  bool absolute = !in.empty() && in[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  // Empty parts are dropped, so "a//b/" yields "a" and "b".
  while (i <= in.size()) {
    size_t j = in.find('/', i);
    if (j == std::string::npos) j = in.size();
    if (j > i) parts.push_back(in.substr(i, j - i));
    i = j + 1;
  }

  std::string out = root;
  if (absolute && root.empty()) out = "/";
  // Each component is matched inside the directory built so far, so the parts must be taken from
  // left to right.
  for (const std::string& part : parts) {
    std::string name = (part == "." || part == "..") ? part : MatchComponent(out, part);
    if (out.empty() || out == "/")
      out += name;
    else
      out += "/" + name;
  }
  if (out.empty()) out = absolute ? "/" : ".";
  return out;
}

std::string WinHostPathIn(const std::string& hostDir, const char* name) {
  const std::string match = MatchComponent(hostDir, name ? name : "");
  if (hostDir.empty()) return match;
  return hostDir == "/" ? "/" + match : hostDir + "/" + match;
}

std::string WinDosPath(const std::string& hostPath) {
  std::string out = hostPath;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}
