// Helpers of the class-library tests: byte strings and scratch directories.
#pragma once

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "afx.h"

using Bytes = std::vector<unsigned char>;

// Builds expected archive bytes from a mix of byte values and quoted names:
//   B({0xFF, 0xFF, 0x01, 0x00, 0x0D, 0x00, "CNotifyPOSize", 0x01})
Bytes B(std::initializer_list<std::variant<int, const char*>> parts);

// The content of a memory file.
Bytes Content(CMemFile& f);

// A memory file holding the given bytes, positioned at 0.
void Fill(CMemFile& f, const Bytes& b);

// A fresh empty directory under the system's temporary directory, removed with its
// files by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

Bytes ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const Bytes& b);
