#pragma once
// The questions of a quiz whose calendar clock the shim sets
// (TOVAMIR_SHIM_CLOCK: a given second at the first question, one more at each
// next), as the C library's generator draws them: seeded with the low 32 bits
// of the question's second, then operand a = rand() % 51, operand b =
// rand() % 51 and the operator bit = rand() & 1, in that order.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

struct Drawn {
  int a, b, bit;      // as drawn
  std::string shown;  // the question's line, without its line feed
  int answer;
};

// An addition shows the smaller operand plus the difference and expects the
// larger; a subtraction takes the smaller from the larger.
inline Drawn drawn_at(long long second) {
  std::srand(static_cast<unsigned>(second));
  Drawn drawn{};
  drawn.a = std::rand() % 51;
  drawn.b = std::rand() % 51;
  drawn.bit = std::rand() & 1;
  const int low = std::min(drawn.a, drawn.b), high = std::max(drawn.a, drawn.b);
  const bool sum = drawn.bit == 0;
  drawn.shown =
      std::to_string(sum ? low : high) + (sum ? " + " : " - ") + std::to_string(sum ? high - low : low) + " = ";
  drawn.answer = sum ? high : high - low;
  return drawn;
}

// The ten questions of a quiz whose first question is asked at `first`.
inline std::vector<Drawn> drawn_quiz(long long first) {
  std::vector<Drawn> quiz;
  for (int question = 0; question < 10; ++question) quiz.push_back(drawn_at(first + question));
  return quiz;
}

// The quiz chosen from the menu and every question answered right at once.
inline std::string quiz_all_right(long long first) {
  std::string typed = "1\n";
  for (const Drawn& question : drawn_quiz(first)) typed += std::to_string(question.answer) + "\n";
  return typed;
}

}  // namespace testing_support
