// What the help tests share: help files compiled from sources in a temporary directory,
// and what a printed PDF holds.
#pragma once

#include <string>

// A directory of its own under $TMPDIR for one test, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // name inside it as a Linux path and as a DOS-style path.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string DosFile(const std::string& name) const;

 private:
  std::string path_;
};

// Compiles help source text into the file (a Linux path); fails the test on errors.
void CompileHelp(const std::string& source, const std::string& file);

// The page count pdfinfo reports, -1 when it cannot read the file.
int PdfPages(const std::string& pdf);
// The text pdftotext finds in the file, page after page, every run of blanks and line
// ends made one blank (page ends are form feeds).
std::string PdfText(const std::string& pdf);
