// What the fuzz targets share: a scratch directory per process, files in it, the
// headless start of the platform, and the check that turns a broken promise into a
// crash the fuzzer keeps.
//
// A target is one file under targets/ with LLVMFuzzerTestOneInput (and, when it needs a
// start, LLVMFuzzerInitialize). It is linked either with libFuzzer (clang, BRISLE_FUZZ)
// or with replay.cpp, whose main() runs every file it is given through the target once;
// the default test run replays the whole corpus that way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The scratch directory of this process (a Linux path): made under $TMPDIR (else /tmp)
// on first use, removed with everything in it when the process ends normally.
const std::string& Scratch();
// name inside the scratch directory.
std::string ScratchPath(const std::string& name);
// Empties the scratch directory (subdirectories too), keeping the directory itself.
void ClearScratch();

void WriteFile(const std::string& path, const void* data, size_t size);
inline void WriteFile(const std::string& path, const std::string& bytes) {
  WriteFile(path, bytes.data(), bytes.size());
}
// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The size of a file in bytes; 0 when it cannot be had.
uint64_t FileSize(const std::string& path);

// No display, the virtual clock, the Windows directory inside the scratch directory
// (BRISLE_WINDIR) and the scratch directory as TMPDIR. Called once from a target's start.
void StartHeadless();

// Reports what and aborts: the fuzzer keeps the input, the replay fails.
[[noreturn]] void Fail(const char* file, int line, const char* what);

}  // namespace fuzz

#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, #cond); \
  } while (0)
