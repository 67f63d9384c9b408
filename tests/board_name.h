#pragma once
// The board's file name, where no variable names another: the tests, the
// shim and the benchmark spell it here only.

namespace testing_support {

inline constexpr char kBoardFile[] = "ranking.txt";

}  // namespace testing_support
