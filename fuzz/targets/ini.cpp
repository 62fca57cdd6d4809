// INI files through the profile functions: every section, key and value of the file is
// read, then one key is written into a section of its own, which must read back and must
// leave every other value as it was.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "win/profile.h"
#include "win/text.h"

namespace {

constexpr const char* kFile = "FUZZ.INI";
constexpr const char* kSection = "FuzzWrite";

// A NUL-separated list as the profile functions hand it out.
std::vector<std::string> List(LPCSTR section) {
  std::vector<char> buf(1 << 16);
  const int n = GetPrivateProfileString(section, nullptr, "", buf.data(), static_cast<int>(buf.size()), kFile);
  FUZZ_CHECK(n >= 0 && n < static_cast<int>(buf.size()));
  std::vector<std::string> names;
  for (int i = 0; i < n;) {
    std::string name(buf.data() + i);
    i += static_cast<int>(name.size()) + 1;
    names.push_back(name);
  }
  return names;
}

// The values of the first kMaxValues keys: every read resolves the file's path anew, so a
// file of hundreds of keys would take the fuzzer's time without reading differently.
constexpr size_t kMaxValues = 48;

std::map<std::pair<std::string, std::string>, std::string> Values(bool* hasOwnSection) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  *hasOwnSection = false;
  size_t read = 0;
  for (const std::string& s : List(nullptr)) {
    if (lstrcmpi(s.c_str(), kSection) == 0) *hasOwnSection = true;
    if (read > kMaxValues) continue;
    for (const std::string& k : List(s.c_str())) {
      if (++read > kMaxValues) break;
      char value[4096];
      const int n = GetPrivateProfileString(s.c_str(), k.c_str(), "\x01", value, sizeof value, kFile);
      FUZZ_CHECK(n >= 0 && n < static_cast<int>(sizeof value));
      GetPrivateProfileInt(s.c_str(), k.c_str(), -1, kFile);
      values[{s, k}] = value;
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartHeadless();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WinProfilePath(kFile);
  fuzz::WriteFile(path, data, size);
  bool own = false;
  const auto before = Values(&own);
  if (own) return 0;  // the file has the section the check writes into
  FUZZ_CHECK(WritePrivateProfileString(kSection, "Key", "value", kFile));
  char back[16];
  GetPrivateProfileString(kSection, "Key", "", back, sizeof back, kFile);
  FUZZ_CHECK(std::string(back) == "value");
  bool again = false;
  auto after = Values(&again);
  FUZZ_CHECK(again);
  for (auto it = after.begin(); it != after.end();)
    it = lstrcmpi(it->first.first.c_str(), kSection) == 0 ? after.erase(it) : std::next(it);
  FUZZ_CHECK(after == before);
  return 0;
}
