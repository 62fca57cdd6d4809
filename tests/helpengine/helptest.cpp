/*
 * Writes compiled help files to disk for the tests and reads printed PDFs back by running pdfinfo
 * and pdftotext through a pipe. Both PDF functions go through Run, and when a command prints
 * nothing they answer -1 pages or an empty text. A TempDir has to outlive the use of the files
 * made in it.
 */
#include "helptest.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "helpengine/helpfile.h"
#include "source.h"
#include "win/paths.h"

TempDir::TempDir() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/helptest-XXXXXX";
  // mkdtemp fills in the X's in place; on failure the path stays empty and the destructor deletes
  // nothing.
  path_ = mkdtemp(pattern.data()) ? pattern : "";
}

TempDir::~TempDir() {
  if (!path_.empty()) std::filesystem::remove_all(path_);
}

std::string TempDir::DosFile(const std::string& name) const { return WinDosPath(File(name)); }

void CompileHelp(const std::string& source, const std::string& file) {
  helpengine::HelpFile help;
  std::vector<std::string> errors;
  // A failed assertion returns from this function only: no file is written and the calling test
  // goes on.
  ASSERT_TRUE(helpengine::CompileHelpSources({{"test.hlt", source}}, &help, &errors))
      << (errors.empty() ? "" : errors.front());
  std::ofstream(file, std::ios::binary) << helpengine::EncodeHelpFile(help);
}

namespace {
std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}
}  // namespace

int PdfPages(const std::string& pdf) {
  int pages = -1;
  std::string info = Run("pdfinfo '" + pdf + "' 2>/dev/null");
  size_t at = info.find("Pages:");
  if (at != std::string::npos) std::sscanf(info.c_str() + at, "Pages: %d", &pages);
  return pages;
}

std::string PdfText(const std::string& pdf) {
  std::string text = Run("pdftotext '" + pdf + "' - 2>/dev/null"), out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    // Dropped at the start or after another blank: "a \n b" becomes "a b".
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  return out;
}
