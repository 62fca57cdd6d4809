// A held handle (Int21HoldFile) serves its reads, size and end-of-file seeks from memory:
// whatever it is asked, it must answer as a plain handle on the same bytes does, and leave
// the same file behind.
#include <random>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

class Twin {
 public:
  Twin(const std::string& heldPath, const std::string& plainPath) {
    EXPECT_EQ(Int21Create(heldPath.c_str(), DOS_DENY_WRITE, &m_held), 0);
    EXPECT_EQ(Int21Create(plainPath.c_str(), DOS_DENY_WRITE, &m_plain), 0);
    EXPECT_EQ(Int21HoldFile(m_held), 0);
    EXPECT_TRUE(Int21IsHeld(m_held));
    EXPECT_FALSE(Int21IsHeld(m_plain));
  }
  ~Twin() {
    Int21Close(m_held);
    Int21Close(m_plain);
  }
  void Seek(uint32_t offset, int origin) {
    uint32_t a = 0, b = 0;
    ASSERT_EQ(Int21Seek(m_held, offset, origin, &a), Int21Seek(m_plain, offset, origin, &b));
    ASSERT_EQ(a, b);
  }
  // count 0 cuts or extends the file at the position.
  void Write(const std::string& bytes) {
    uint32_t a = 0, b = 0;
    ASSERT_EQ(Int21Write(m_held, bytes.data(), static_cast<uint32_t>(bytes.size()), &a), 0);
    ASSERT_EQ(Int21Write(m_plain, bytes.data(), static_cast<uint32_t>(bytes.size()), &b), 0);
    ASSERT_EQ(a, b);
  }
  void Read(uint32_t count) {
    std::string a(count, '\0'), b(count, '\1');
    uint32_t gotA = 0, gotB = 0;
    ASSERT_EQ(Int21Read(m_held, a.data(), count, &gotA), 0);
    ASSERT_EQ(Int21Read(m_plain, b.data(), count, &gotB), 0);
    ASSERT_EQ(gotA, gotB);
    ASSERT_EQ(a.substr(0, gotA), b.substr(0, gotB));
  }
  void Size() {
    uint32_t a = 0, b = 0;
    ASSERT_EQ(Int21FileSize(m_held, &a), 0);
    ASSERT_EQ(Int21FileSize(m_plain, &b), 0);
    ASSERT_EQ(a, b);
  }

 private:
  int16_t m_held = -1, m_plain = -1;
};

std::string Bytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_F(DosTest, AHeldHandleAnswersAsAPlainOneAndLeavesTheSameFile) {
  std::mt19937 rng(26);
  {
    Twin twin(Path("HELD.DAT"), Path("PLAIN.DAT"));
    // Small files: writes across block edges, gaps past the end, cuts and extensions.
    for (int i = 0; i < 4000 && !HasFailure(); ++i) {
      const uint32_t at = static_cast<uint32_t>(rng() % 20000);
      switch (rng() % 6) {
        case 0: twin.Seek(at, 0); break;
        case 1: twin.Seek(static_cast<uint32_t>(-static_cast<int32_t>(rng() % 3000)), 2); break;
        case 2: twin.Write(Bytes(rng, rng() % 9000)); break;
        case 3: twin.Write(rng() % 8 == 0 ? std::string() : Bytes(rng, rng() % 100)); break;
        case 4: twin.Read(static_cast<uint32_t>(rng() % 9000)); break;
        default: twin.Size(); break;
      }
    }
    // A file of more blocks than a handle keeps: what was let go is read again.
    twin.Seek(0, 0);
    for (int i = 0; i < 1300 && !HasFailure(); ++i) twin.Write(Bytes(rng, 4096));
    for (int i = 0; i < 3000 && !HasFailure(); ++i) {
      twin.Seek(static_cast<uint32_t>(rng() % (1300 * 4096)), 0);
      if (i % 3 == 0) twin.Write(Bytes(rng, rng() % 5000));
      else twin.Read(static_cast<uint32_t>(rng() % 9000));
    }
  }
  EXPECT_TRUE(Read("HELD.DAT") == Read("PLAIN.DAT"));
}

}  // namespace
