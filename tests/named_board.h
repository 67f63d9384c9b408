#pragma once
// A board that TOVAMIR_BOARD names, as the POSIX set-ups (faults/setups_test.cpp)
// and the Windows tests (windows_test.cpp) each list their cases of it.

#include <ostream>

namespace testing_support {

struct NamedBoard {
  const char* label;
  // TOVAMIR_BOARD, "@" standing for the scratch folder (on Windows as Z:).
  const char* value;
  // The file, under the scratch folder, that is then listed and recorded
  // into; "" where the board is refused.
  const char* board;
  bool stored;  // whether it held a board before
};

inline void PrintTo(const NamedBoard& named, std::ostream* out) { *out << named.label; }

}  // namespace testing_support
