// A small seeded random source whose sequence is the same on every compiler and library:
// the generator's output must be reproducible from its seed alone, which the standard
// distributions do not promise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace statgen {

class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed) {}

  // The next 64 random bits (splitmix64).
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number from 0 to n - 1; n must be at least 1.
  uint32_t Below(uint32_t n) {
    return static_cast<uint32_t>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32);
  }

  // A number from lo to hi, both included; lo <= hi.
  int64_t Between(int64_t lo, int64_t hi) {
    uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    return lo + static_cast<int64_t>(Next() % span);
  }

  // True with probability p (0 never, 1 always).
  bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }

  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[Below(static_cast<uint32_t>(from.size()))];
  }

 private:
  uint64_t m_state;  // advanced by a fixed odd step per draw
};

}  // namespace statgen
