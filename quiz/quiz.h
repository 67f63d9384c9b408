#pragma once
// The ten-question quiz: additions and subtractions within 0 to 50, three
// attempts each worth 10, 7 and 5 points, and a grade for the total.

#include <cstdint>

#include "console/console.h"
#include "leaderboard/board.h"

namespace tovamir {

struct Question {
  int left;
  char op;  // '+' or '-'
  int right;
  int expected;
};

// How many operators the draw chooses among: bit 0 adds, bit 1 subtracts.
inline constexpr int kOperators = 2;

// The question made from two drawn operands (0 to 50) and the operator bit
// (0 to kOperators - 1). It is built from its answer, so neither a sum nor a
// difference leaves 0 to 50.
Question make_question(int a, int b, int bit);

// The question the standard generator draws once seeded with `seed`: the quiz
// seeds it with the low 32 bits of the second each question is asked in. The
// tests answer a quiz whose clock they set with it.
Question draw_question(unsigned seed);

// The grade line for a total, without its line feed.
const char* grade(std::int32_t total);

// Runs one quiz of ten questions and hands the total to the leaderboard.
Flow test(Console& console, Board& board);

}  // namespace tovamir
