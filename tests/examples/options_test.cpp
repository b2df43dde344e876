// SPDX-License-Identifier: MIT
// The sizes that quon-run's --memory takes.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks quon_run::ParseSize against a table of texts, each with the verdict and byte count it
// must give. A number may carry one upper-case K, M or G, which shifts it left by 10, 20 or 30
// bits; zero, signs, blanks, other suffixes and results past 64 bits are refused.
TEST(ParseSize, TakesDigitsWithAnOptionalBinaryUnit) {
  struct Case {
    char const* text;
    bool taken;
    unsigned long long bytes;
  };
  // The two G rows sit on either side of the overflow limit: 17179869183 is 2^34 - 1, so shifted
  // by 30 bits it still fits, while one more gives 2^64.
  for (Case const& c : std::vector<Case>{{"1", true, 1},
                                         {"4096", true, 4096},
                                         {"64K", true, 64ull << 10},
                                         {"256M", true, 256ull << 20},
                                         {"2G", true, 2ull << 30},
                                         {"17179869183G", true, 17179869183ull << 30},
                                         {"17179869184G", false, 0},  // 2^64 bytes
                                         {"18446744073709551615", true, ~0ull},
                                         {"99999999999999999999", false, 0},
                                         {"0", false, 0},
                                         {"0M", false, 0},
                                         {"", false, 0},
                                         {"M", false, 0},
                                         {"12x", false, 0},
                                         {"1MB", false, 0},
                                         {"1m", false, 0},
                                         {"-1", false, 0},
                                         {" 1", false, 0}}) {
    unsigned long long bytes = 0;
    EXPECT_EQ(quon_run::ParseSize(c.text, bytes), c.taken) << c.text;
    // A refused text is judged by the return value alone; the 0 in its row is not compared with
    // anything.
    if (c.taken) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

}  // namespace
