// The help compiler: helpc -o OUTPUT.HLP SOURCE... compiles help sources (see source.h)
// into a help file for the help engine. Faults are written one per line to standard
// error, and nothing is written then; the output is replaced in one step.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpengine/helpfile.h"
#include "source.h"

int main(int argc, char** argv) {
  std::string output;
  std::vector<helpengine::SourceFile> sources;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
      continue;
    }
    std::ifstream in(arg, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", arg.c_str());
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    sources.push_back({arg, text.str()});
  }
  if (output.empty() || sources.empty()) {
    std::fprintf(stderr, "usage: helpc -o OUTPUT.HLP SOURCE...\n");
    return 2;
  }
  helpengine::HelpFile file;
  std::vector<std::string> errors;
  if (!helpengine::CompileHelpSources(sources, &file, &errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  const std::string bytes = helpengine::EncodeHelpFile(file);
  const std::string temp = output + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot be written\n", temp.c_str());
      std::remove(temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot be replaced\n", output.c_str());
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
