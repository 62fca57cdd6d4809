/*
 * Exercises the module calls (strings, resources, library loading, reference counts, refusals) and
 * the mapping of DOS paths to host paths. The program itself is described by a static descriptor,
 * which must be registered before its handle can be asked for. The libraries are real shared
 * objects in the program directory, and what their start and exit routines did is read back from
 * environment variables. Loads and frees are kept in balance, because the tests share one process
 * and a library left loaded would change what a later test sees.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "win/module.h"
#include "win/paths.h"

namespace {

// The first text is longer than the eight-byte buffer used below, so one entry serves both the
// lookup and the truncation check.
const WinStringEntry kProgramStrings[] = {{416, "Program text"}, {417, "0123456789ABCDEF"}};
const unsigned char kBytes[] = {1, 2, 3, 0xFF};
// Here the type comes before the name, the reverse of FindResource's argument order. The second
// entry declares only two of the four bytes.
const WinResourceEntry kProgramResources[] = {
    {RT_RCDATA, MAKEINTRESOURCE(26996), kBytes, sizeof kBytes},
    {"yyYACCTBL", "UD_RES_yyYACC", kBytes, 2},
};
// The table sizes are written as literals, so a row added above needs its count raised here too.
const WinModuleDescriptor kProgram = {"TESTPROG", kProgramStrings, 2, kProgramResources, 2, nullptr, 0};

TEST(Module, ProgramStringsAndResources) {
  // Registration comes first: the null handle lookup below then yields this descriptor's module,
  // and the name lookup ignores case and the .exe ending.
  WinSetProgramModule(&kProgram);
  HINSTANCE self = GetModuleHandle(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(GetModuleHandle("testprog.exe"), self);

  char buf[8];
  // Eight bytes hold seven characters and the NUL, so "Program text" is cut to "Program" and 7 is
  // returned, not the full length of 12.
  EXPECT_EQ(LoadString(self, 416, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Program");
  // An unknown id also empties the buffer, which still held "Program" from the call before.
  EXPECT_EQ(LoadString(self, 999, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  HRSRC byNumber = FindResource(self, MAKEINTRESOURCE(26996), RT_RCDATA);
  ASSERT_NE(byNumber, nullptr);
  EXPECT_EQ(SizeofResource(self, byNumber), 4u);
  auto* data = static_cast<unsigned char*>(LockResource(LoadResource(self, byNumber)));
  EXPECT_EQ(data[3], 0xFF);
  // Both name and type are matched without regard to case: the table spells them yyYACCTBL and
  // UD_RES_yyYACC.
  EXPECT_NE(FindResource(self, "ud_res_yyyacc", "YYYACCTBL"), nullptr);
  EXPECT_EQ(FindResource(self, MAKEINTRESOURCE(26997), RT_RCDATA), nullptr);
}

TEST(Module, LibraryByDllNameAndOrdinal) {
  std::string dir = WinProgramDirectory();
  // The DOS name stands for a host file of another name: WINTESTLIB.DLL is libwintestlib.so on
  // disk.
  HINSTANCE lib = LoadLibrary((WinDosPath(dir) + "\\WINTESTLIB.DLL").c_str());
  // LoadLibrary reports failure as a number below 32, not as null, so a null check would not do.
  // The assertion stops the test before such a number is used as a handle.
  ASSERT_GE(reinterpret_cast<uintptr_t>(lib), 32u);
  EXPECT_EQ(LoadLibrary("wintestlib.dll"), lib);  // a bare name: the program directory

  // The library's table gives ordinal 2 to TESTSQUARE, and 7 * 7 is 49.
  auto square = reinterpret_cast<int (*)(int)>(GetProcAddress(lib, MAKEINTRESOURCE(2)));
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square(7), 49);
  auto own = reinterpret_cast<int (*)()>(GetProcAddress(lib, "TESTOWNSTRINGLENGTH"));
  ASSERT_NE(own, nullptr);
  // "library string" has 14 characters; the program's own table has no string 1, so a lookup in
  // the wrong module would not give this length.
  EXPECT_EQ(own(), 14);  // the library reached its own strings through its host
  EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCE(9)), nullptr);
  // Two frees answer the two loads above, the second of which only raised the count.
  FreeLibrary(lib);
  FreeLibrary(lib);
}

TEST(Module, StartAndExitRoutinesRunAtFirstLoadAndLastFree) {
  // Both traces are cleared first, since earlier loads in this process may have left them set.
  unsetenv("WINTESTLIB_STARTED");
  unsetenv("WINTESTLIB_WEP");
  HINSTANCE lib = LoadLibrary("WINTESTLIB.DLL");
  ASSERT_GE(reinterpret_cast<uintptr_t>(lib), 32u);
  EXPECT_STREQ(getenv("WINTESTLIB_STARTED"), "own");  // LibMain got the library's own instance
  // Cleared again so that a second run of LibMain would show itself by setting it anew.
  unsetenv("WINTESTLIB_STARTED");
  EXPECT_EQ(LoadLibrary("WINTESTLIB.DLL"), lib);
  EXPECT_EQ(getenv("WINTESTLIB_STARTED"), nullptr);  // once per load of the file
  // One of two references goes, so WEP has not run yet; the next free is the last and runs it with
  // exit type 0, which it records as "free".
  FreeLibrary(lib);
  EXPECT_EQ(getenv("WINTESTLIB_WEP"), nullptr);
  FreeLibrary(lib);
  EXPECT_STREQ(getenv("WINTESTLIB_WEP"), "free");

  // With this set LibMain returns 0, and the load fails with code 20.
  setenv("WINTESTLIB_REFUSE", "1", 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadLibrary("WINTESTLIB.DLL")), 20u);
  unsetenv("WINTESTLIB_REFUSE");
  EXPECT_EQ(GetModuleHandle("WINTESTLIB"), nullptr);  // nothing of it stays registered
  // The refusal is not remembered: once the variable is gone the same file loads normally.
  lib = LoadLibrary("WINTESTLIB.DLL");
  ASSERT_GE(reinterpret_cast<uintptr_t>(lib), 32u);
  FreeLibrary(lib);
}

// Libraries loaded one after the other, also after others were freed, are each their own.
TEST(Module, EveryLibraryIsItsOwnAlsoAfterOthersWereFreed) {
  // Rounds 0 and 2 free the second library first, round 1 the first one.
  for (int round = 0; round < 3; ++round) {
    HINSTANCE one = LoadLibrary("WINTESTLIB.DLL");
    HINSTANCE two = LoadLibrary("WINTESTLIB2.DLL");
    ASSERT_GE(reinterpret_cast<uintptr_t>(one), 32u);
    ASSERT_GE(reinterpret_cast<uintptr_t>(two), 32u);
    EXPECT_NE(one, two);
    EXPECT_STREQ(WinModuleDescriptorOf(two)->name, "WINTESTLIB2");
    // Both libraries use ordinal 2, so a mix-up shows in the result: cube(3) is 27, where the
    // first library's square would give 9.
    auto cube = reinterpret_cast<int (*)(int)>(GetProcAddress(two, MAKEINTRESOURCE(2)));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube(3), 27);
    // Freed in either order, so that the next round opens them where the others were.
    FreeLibrary(round % 2 ? one : two);
    FreeLibrary(round % 2 ? two : one);
  }
}

TEST(Module, LoadFailuresAreBelow32) {
  // The four cases are an empty name, a relative path with a directory, a missing directory and a
  // missing file. The second must fail although the bare name WINTESTLIB.DLL loads from the
  // program directory.
  for (const char* path : {"", "sub\\WINTESTLIB.DLL", "\\no\\such\\dir\\X.DLL", "NOSUCH.DLL"}) {
    EXPECT_LT(reinterpret_cast<uintptr_t>(LoadLibrary(path)), 32u) << path;
  }
}

// A library that someone else could have changed is not loaded.
TEST(Module, UntrustedLibrariesAreRefused) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("brisle-untrusted-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(WinProgramDirectory()) / "libwintestlib.so", dir / "libwintestlib.so");
  std::string dll = WinDosPath((dir / "WINTESTLIB.DLL").string());

  // The modes are set outright because those of new files and directories depend on the umask.
  chmod(dir.c_str(), 0755);
  chmod((dir / "libwintestlib.so").c_str(), 0644);
  // A load that succeeds comes first, so that the refusals further down can be put down to the
  // changed modes alone.
  HINSTANCE ok = LoadLibrary(dll.c_str());
  EXPECT_GE(reinterpret_cast<uintptr_t>(ok), 32u);
  FreeLibrary(ok);
  // The same file by another name is the same module, loaded once more.
  fs::create_symlink(dir / "libwintestlib.so", dir / "libother.so");
  HINSTANCE first = LoadLibrary(dll.c_str());
  HINSTANCE second = LoadLibrary(WinDosPath((dir / "OTHER.DLL").string()).c_str());
  EXPECT_EQ(second, first);
  // Gives back one of two references; the lookup by ordinal then shows that the other still holds
  // the library.
  FreeLibrary(second);
  EXPECT_NE(GetProcAddress(first, MAKEINTRESOURCE(2)), nullptr);  // still loaded
  FreeLibrary(first);
  fs::remove(dir / "libother.so");
  chmod((dir / "libwintestlib.so").c_str(), 0646);  // the file writable by all
  // Mode 0646 adds write permission for others, and the load fails with code 5.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadLibrary(dll.c_str())), 5u);
  // The file gets its old mode back before the directory is opened up, so the second refusal comes
  // from the directory only.
  chmod((dir / "libwintestlib.so").c_str(), 0644);
  chmod(dir.c_str(), 0777);  // the directory writable by all
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadLibrary(dll.c_str())), 5u);
  chmod(dir.c_str(), 0755);
  fs::remove_all(dir);
}

TEST(Module, TwoLibrariesLoadedOneAfterTheOtherStayApart) {
  // Each is opened through a descriptor; the second must not be taken for the first.
  namespace fs = std::filesystem;
  // Two copies with the same file name in sibling directories differ only in their path, so a
  // match by name alone would return the first handle for both.
  fs::path dir = fs::temp_directory_path() / ("brisle-twolibs-" + std::to_string(getpid()));
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  for (const char* sub : {"a", "b"}) {
    fs::copy_file(fs::path(WinProgramDirectory()) / "libwintestlib.so", dir / sub / "libwintestlib.so");
    chmod((dir / sub).c_str(), 0755);
  }
  chmod(dir.c_str(), 0755);
  HINSTANCE a = LoadLibrary(WinDosPath((dir / "a" / "WINTESTLIB.DLL").string()).c_str());
  HINSTANCE b = LoadLibrary(WinDosPath((dir / "b" / "WINTESTLIB.DLL").string()).c_str());
  ASSERT_GE(reinterpret_cast<uintptr_t>(a), 32u);
  ASSERT_GE(reinterpret_cast<uintptr_t>(b), 32u);
  EXPECT_NE(a, b);
  char path[260];
  GetModuleFileName(b, path, sizeof path);
  // The path is reported in DOS form, hence the backslashes around the directory name.
  EXPECT_NE(std::string(path).find("\\b\\"), std::string::npos) << path;
  FreeLibrary(b);
  FreeLibrary(a);
  fs::remove_all(dir);
}

TEST(Paths, CaseBlindComponentsAndDrives) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("brisle-paths-" + std::to_string(getpid()));
  fs::create_directories(root / "Data" / "Stats");
  std::ofstream(root / "Data" / "Stats" / "Queue.DBF") << "x";
  std::string dosRoot = WinDosPath(root.string());

  // Components that exist take the spelling on disk, those that don't keep the spelling given:
  // data\STATS\NEW.LOG becomes Data/Stats/NEW.LOG. A relative path that matches nothing only has
  // its separators turned.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {dosRoot + "\\DATA\\stats\\QUEUE.dbf", (root / "Data/Stats/Queue.DBF").string()},
      {dosRoot + "\\data\\STATS\\NEW.LOG", (root / "Data/Stats/NEW.LOG").string()},
      {dosRoot + "\\Nowhere\\X.TXT", (root / "Nowhere/X.TXT").string()},
      {dosRoot + "\\\\data\\\\stats\\", (root / "Data/Stats").string()},  // doubled and trailing separators
      {dosRoot + "/DATA\\Stats/queue.DBF", (root / "Data/Stats/Queue.DBF").string()},
      {"rel\\Sub\\f.txt", "rel/Sub/f.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(WinHostPath(c.in.c_str()), c.out) << c.in;

  // The variable makes the directory the root of drive Q. The drive letter may have either case,
  // and Q:DATA without a separator starts at that root as well.
  setenv("BRISLE_DRIVE_Q", root.c_str(), 1);
  EXPECT_EQ(WinHostPath("q:\\data\\STATS"), (root / "Data/Stats").string());
  EXPECT_EQ(WinHostPath("Q:DATA"), (root / "Data").string());
  unsetenv("BRISLE_DRIVE_Q");
  fs::remove_all(root);
}

}  // namespace
