#pragma once
// The check of a pause, for the tests that drive the real program.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>

#include "program.h"

namespace testing_support {

// A pause is never shorter than asked: what follows it, at `after`, arrives at
// least that long after the keys that led to it were `typed`. The verdict
// before it, at `verdict`, stands during the pause: it arrives at least half
// the pause before what follows, and less than the pause and `late` before it
// (output may arrive late on a busy machine, hence the generous bound; the
// benchmark measures the overshoot).
inline void expect_pause(const Program& program, Program::Clock::time_point typed, std::size_t verdict,
                         std::size_t after, std::chrono::milliseconds asked, std::chrono::milliseconds late) {
  using std::chrono::milliseconds;
  const auto since_typed = std::chrono::duration_cast<milliseconds>(program.arrival(after) - typed);
  const auto since_verdict =
      std::chrono::duration_cast<milliseconds>(program.arrival(after) - program.arrival(verdict));
  EXPECT_GE(since_typed, asked);
  EXPECT_GE(since_verdict, asked / 2);
  EXPECT_LT(since_verdict, asked + late);
}

}  // namespace testing_support
