/*
 * Converts between byte vectors and the places the tests keep data: memory files, host files and a
 * temporary directory. The host file functions use standard streams and not CFile, so tests can
 * check CFile against an independent reader.
 */
#include "testutil.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

Bytes B(std::initializer_list<std::variant<int, const char*>> parts) {
  Bytes out;
  for (const auto& p : parts) {
    if (const int* v = std::get_if<int>(&p)) {
      out.push_back(static_cast<unsigned char>(*v));
    } else {
      // Characters are appended without terminator or length; a test that expects a length must
      // list it as a number.
      for (const char* s = std::get<const char*>(p); *s; ++s) out.push_back(static_cast<unsigned char>(*s));
    }
  }
  return out;
}

Bytes Content(CMemFile& f) {
  DWORD pos = f.GetPosition();
  Bytes b(f.GetLength());
  f.SeekToBegin();
  f.Read(b.data(), static_cast<UINT>(b.size()));
  // Puts the position back, so looking at the content does not disturb a test in progress.
  f.Seek(static_cast<LONG>(pos), CFile::begin);
  return b;
}

void Fill(CMemFile& f, const Bytes& b) {
  f.SetLength(0);
  f.Write(b.data(), static_cast<UINT>(b.size()));
  f.SeekToBegin();
}

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "afxtest.XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable string.
  dir_ = mkdtemp(tmpl.data());
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters in a destructor.
  std::filesystem::remove_all(dir_, ec);
}

Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
