// The registry after start-up, the driver scan with a test driver library, and the driver
// cache quillset.dat.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/drvcache.h"
#include "core/le.h"
#include "core/registry.h"
#include "fixture.h"
#include "toolhost.h"
#include "win/module.h"

namespace {

// Runs the driver scan against a real library copied into a temporary program directory, then
// judges it from outside. The driver's log shows whether it was loaded and questioned, while
// quillset.dat shows what was remembered. TypeIds() starts the layer and leaves it running, so the
// tests call DbLayerExit() before a start that is to meet a changed library or cache. Calls()
// empties the log, so what it returns depends on where the previous look was taken. The
// environment variables belong to the whole process and are removed again after each test.
class DriverScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to the literal.
    char tmpl[] = "/tmp/dblayer-drivers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    WinSetProgramPath((dir_ + "/talwiew").c_str());
    setenv("BRISLE_WINDIR", dir_.c_str(), 1);
    DbToolRegisterProgram();
    log_ = dir_ + "/calls.log";
    setenv("DBXTEST_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    // Exit comes before the cleanup because a loaded driver still logs ExitDB, and the log lies in
    // the directory removed below. It also runs after a start that failed.
    DbLayerExit();
    WinSetProgramPath("");
    unsetenv("DBXTEST_LOG");
    unsetenv("BRISLE_WINDIR");
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  // Copies the library so that a test can append to it or delete it without touching the built
  // one. A failed ASSERT here leaves only this helper; the test itself goes on.
  void InstallDriver() {
    std::string cmd = std::string("cp '") + TEST_DRIVER_PATH + "' '" + dir_ + "/dbxtest.dll'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // The calls the driver logged since the last look.
  std::string Calls() {
    // A log that does not exist yields an empty string, which is how the tests see that no driver
    // was called.
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(log_.c_str());
    return s.str();
  }
  std::vector<uint32_t> TypeIds() {
    CategoryRecord* reg = nullptr;
    uint16_t n = 0;
    EXPECT_EQ(DbLayerInit(nullptr, &reg, &n), 0);
    std::vector<uint32_t> ids;
    for (uint16_t i = 0; i < n; ++i) ids.push_back(reg[i].TypeId());
    return ids;
  }
  std::vector<uint8_t> Cache() {
    std::ifstream in(dir_ + "/quillset.dat", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteCache(const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_ + "/quillset.dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string dir_, log_;
};

TEST_F(DriverScanTest, WithoutDriversTheRegistryHoldsTheEightOwnTypes) {
  EXPECT_EQ(TypeIds(), (std::vector<uint32_t>{1, 7, 9, 10, 4, 13, 5, 6}));
  EXPECT_NE(access((dir_ + "/quillset.dat").c_str(), F_OK), 0);  // nothing to remember
  const auto& reg = Registry();
  EXPECT_STREQ(reg[0].ShortName(), "dbase3");
  EXPECT_STREQ(reinterpret_cast<const char*>(reg[1].image + CR_DISPLAY_NAME), "dBASE IV");
  EXPECT_STREQ(reinterpret_cast<const char*>(reg[2].image + CR_INDEX_EXT), "idx");
  EXPECT_STREQ(reg[7].Extension(), "wk1;wks;wrk;wr1;wk3;wk4");
  // Entry maps: bit n is 0x80 >> (n % 8) of byte n / 8.
  auto bits = [&](int type) {
    std::vector<int> on;
    for (int n = 0; n < 93; ++n)
      if (TestCapabilityBit(reg[type].image + CR_ENTRY_MAP, static_cast<uint16_t>(n))) on.push_back(n);
    return on;
  };
  EXPECT_EQ(bits(4), (std::vector<int>{3, 4, 5, 6, 9, 11, 13, 19, 21}));
  EXPECT_EQ(bits(6), (std::vector<int>{3, 4, 5, 6, 9, 11, 13, 19}));
  // Bit 92 is in byte 11 with mask 0x80 >> 4 = 0x08, so this map has just the first and last bits
  // of the range set.
  uint8_t map[12] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08};
  EXPECT_TRUE(TestCapabilityBit(map, 0));
  EXPECT_TRUE(TestCapabilityBit(map, 92));
  EXPECT_FALSE(TestCapabilityBit(map, 1));
  // A second start gives the same registry.
  EXPECT_EQ(TypeIds(), (std::vector<uint32_t>{1, 7, 9, 10, 4, 13, 5, 6}));
}

TEST_F(DriverScanTest, ADriverIsAskedOnceThenRegisteredFromTheCache) {
  InstallDriver();
  EXPECT_EQ(TypeIds(), (std::vector<uint32_t>{1, 7, 9, 10, 300, 301, 4, 13, 5, 6}));
  // One library supplies two types: it is initialised once, then asked about each type by number.
  EXPECT_EQ(Calls(), "DBInfo\nInitDB\nDBInfo 1\nDBInfo 2\n");
  EXPECT_STREQ(Registry()[4].ShortName(), "dbxtest.dll");
  EXPECT_STREQ(Registry()[5].ShortName(), "");
  EXPECT_TRUE(DbHasEntry(4, SLOT_OpenTable));
  EXPECT_FALSE(DbHasEntry(5, SLOT_CloseTable));
  std::vector<uint8_t> cache = Cache();
  ASSERT_EQ(cache.size(), 12u + 2 * 1058);
  EXPECT_EQ(std::vector<uint8_t>(cache.begin(), cache.begin() + 12),
            (std::vector<uint8_t>{0xFE, 0xF2, 0x01, 0x45, 5, 0, 255, 0, 12, 0, 2, 0}));
  for (int i = 0; i < 2; ++i) {
    // A record starts with its checksum; the 534-byte image follows at 12, the extension text at
    // 546 and the driver text at 802, up to 1058.
    const uint8_t* rec = &cache[12 + i * 1058];
    EXPECT_EQ(LeGet32(rec), DriverCacheChecksum(rec + 12));
    EXPECT_EQ(LeGet32(rec + 12 + CR_TYPE_ID), 300u + i);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec + 546), "tst");
  }
  DbLayerExit();
  EXPECT_EQ(Calls(), "ExitDB\n");

  // Unchanged: registered from the cache without loading; loaded on first use.
  EXPECT_EQ(TypeIds(), (std::vector<uint32_t>{1, 7, 9, 10, 300, 301, 4, 13, 5, 6}));
  EXPECT_EQ(Calls(), "");
  TableHandle* h = nullptr;
  OpenTableInfo info{DB_OPEN_QUIET, 0, {}};
  // Index 5 is the registry position, not the type id: it selects type 301, as the log confirms.
  // The numbered DBInfo questions are absent because the cache already answered them.
  EXPECT_EQ(DbOpenTable(5, 0, "x.tst", &h, &info), DB_FOREIGN_READ);
  EXPECT_EQ(Calls(), "DBInfo\nInitDB\nOpenTable 301\n");
  DbLayerExit();
  EXPECT_EQ(Calls(), "ExitDB\n");

  // A changed library is asked again and the cache rewritten.
  std::ofstream(dir_ + "/dbxtest.dll", std::ios::app | std::ios::binary) << "more";
  TypeIds();
  EXPECT_EQ(Calls(), "DBInfo\nInitDB\nDBInfo 1\nDBInfo 2\n");
  EXPECT_EQ(Cache().size(), 12u + 2 * 1058);
  DbLayerExit();
  Calls();

  // A library that is gone drops out of the cache.
  std::remove((dir_ + "/dbxtest.dll").c_str());
  EXPECT_EQ(TypeIds(), (std::vector<uint32_t>{1, 7, 9, 10, 4, 13, 5, 6}));
  // The bare 12-byte header stays behind, unlike a start that never had a driver, which creates no
  // file.
  EXPECT_EQ(Cache().size(), 12u);
}

TEST_F(DriverScanTest, ADamagedCacheIsIgnoredWhole) {
  InstallDriver();
  TypeIds();
  DbLayerExit();
  std::vector<uint8_t> good = Cache();
  struct Case {
    // The first offset is image byte 530 of the second record. The first record stays intact, yet
    // both types must be asked about again.
    size_t offset;
    uint8_t value;
  } cases[] = {{12 + 1058 + 12 + 530, 0x5A}, {4, 4}, {0, 0}};  // the checksum sees the last 32 bytes
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // XOR guarantees a changed byte: offset 4 goes from 5 to 1, and the value 0 stands for 0xFF,
    // turning 0xFE into 0x01.
    bad[c.offset] ^= c.value ? c.value : 0xFF;
    WriteCache(bad);
    // Discards the ExitDB left by the previous round, which would otherwise precede the expected
    // calls.
    Calls();
    TypeIds();
    EXPECT_EQ(Calls(), "DBInfo\nInitDB\nDBInfo 1\nDBInfo 2\n") << c.offset;
    DbLayerExit();
    EXPECT_EQ(Cache(), good) << c.offset;  // written anew
  }
  // A short file is no cache either.
  WriteCache(std::vector<uint8_t>(good.begin(), good.begin() + 500));
  Calls();
  TypeIds();
  EXPECT_EQ(Calls(), "DBInfo\nInitDB\nDBInfo 1\nDBInfo 2\n");
}

TEST_F(DriverScanTest, CachedImagesNeverBringPointersOrUnendedTexts) {
  InstallDriver();
  TypeIds();
  DbLayerExit();
  std::vector<uint8_t> cache = Cache();
  uint8_t* image = &cache[12 + 12];
  std::memset(image + CR_EXT_PTR, 0xAB, 4);
  std::memset(image + CR_THIRD_PTR, 0xCD, 4);
  std::memset(image + CR_DRIVER_TEXT_PTR, 0xEF, 4);
  std::memset(image + CR_DISPLAY_NAME, 'x', CR_DISPLAY_NAME_LEN);
  std::memset(&cache[12 + 802], 'y', 256);  // a driver text without its end
  // Must follow the image edits, or the cache would be rejected and the driver asked again, and
  // the cleaning of loaded records would go untested. The driver text lies beyond the image and
  // does not enter the sum.
  LePut32(&cache[12], DriverCacheChecksum(image));
  WriteCache(cache);
  Calls();
  TypeIds();
  EXPECT_EQ(Calls(), "");  // taken from the cache
  const CategoryRecord& r = Registry()[4];
  EXPECT_EQ(LeGet32(r.image + CR_EXT_PTR), 0u);
  EXPECT_EQ(LeGet32(r.image + CR_THIRD_PTR), 0u);
  EXPECT_EQ(LeGet32(r.image + CR_DRIVER_TEXT_PTR), 0u);
  // The name was filled without a terminator, so a length of 63 shows that loading ended it within
  // its field.
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(r.image + CR_DISPLAY_NAME)), 63u);
  ASSERT_NE(r.driverText, nullptr);
  EXPECT_EQ(std::strlen(r.driverText), 255u);
}

TEST_F(DriverScanTest, AProgramDirectoryThatCannotBeEnteredStopsTheStart) {
  WinSetProgramPath((dir_ + "/gone/talwiew").c_str());
  CategoryRecord* reg = nullptr;
  uint16_t n = 9;
  EXPECT_EQ(DbLayerInit(nullptr, &reg, &n), DB_DOS);
  EXPECT_EQ(RegistryCount(), 0);
}

// The examples fit a sum that is doubled before each signed byte is added, giving byte i the
// weight 2^(533-i) modulo 2^32. Bytes before 502 therefore shift out completely. At 533, 0xFF
// counts as -1; at 532, 0x80 gives -128 * 2 = -256.
TEST(DriverCache, ChecksumExamples) {
  uint8_t image[534] = {};
  EXPECT_EQ(DriverCacheChecksum(image), 0u);
  image[0] = 0x01;
  EXPECT_EQ(DriverCacheChecksum(image), 0u);  // 2^533 mod 2^32
  image[0] = 0;
  image[533] = 0xFF;
  EXPECT_EQ(DriverCacheChecksum(image), 0xFFFFFFFFu);
  image[533] = 0;
  image[532] = 0x80;
  EXPECT_EQ(DriverCacheChecksum(image), static_cast<uint32_t>(-256));
}

}  // namespace
