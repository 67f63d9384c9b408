#pragma once
// The program's pauses and the lock's waits as README and the manual page give
// them, written out once for every test and the benchmark: a test bounds a
// pause or a wait by these, never by the program's own constants.

#include <chrono>

namespace testing_support::waits {

using std::chrono::milliseconds;

// After every question; after a revealed answer, on top of that; after the
// grade, before the offer of a place; after "已记录" or "记录失败".
inline constexpr milliseconds kAfterQuestion{1000};
inline constexpr milliseconds kAfterReveal{1000};
inline constexpr milliseconds kAfterGrade{2000};
inline constexpr milliseconds kAfterRecording{1000};

// How long the listing and a recording wait for the board's lock while the
// board stands still, and the longest a recording waits however it moves.
inline constexpr milliseconds kLockWait{5000};
inline constexpr milliseconds kLockWaitMost{60000};

}  // namespace testing_support::waits
