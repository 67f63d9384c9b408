// The questions on the screen against the C library's generator: with the
// calendar clock set by the shim, each question is the one drawn from a seed
// of its own second, its operands over the whole range 0 to 50.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "drawn.h"
#include "faults.h"

namespace {

using testing_support::Drawn;
using testing_support::drawn_quiz;
using testing_support::Program;
using testing_support::ScratchDirectory;
namespace texts = testing_support::texts;

// The question lines among `output`'s lines, in order.
std::vector<std::string> questions_shown(const std::string& output) {
  std::vector<std::string> shown;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 3 && line.compare(line.size() - 3, 3, " = ") == 0) shown.push_back(line);
  return shown;
}

bool draws(const std::vector<Drawn>& quiz, int operand) {
  for (const Drawn& question : quiz)
    if (question.a == operand || question.b == operand) return true;
  return false;
}

// The first second from `from` on whose quiz draws both ends of the range, so
// that a draw over a narrower one shows another quiz.
long long drawing_both_ends(long long from) {
  for (long long second = from;; ++second) {
    const std::vector<Drawn> quiz = drawn_quiz(second);
    if (draws(quiz, 0) && draws(quiz, 50)) return second;
  }
}

TEST(Drawing, EachQuestionIsDrawnFromTheSecondItIsAskedIn) {
  const long long first = drawing_both_ends(1'798'000'000);  // in 2026
  struct Case {
    const char* label;
    long long first;
  } const cases[] = {
      {"a clock in 2026", first},
      // Past 2106: only the low 32 bits of the second are the seed.
      {"a clock past 2^32 seconds", first + (1LL << 32)},
  };
  std::vector<std::string> expected;
  for (const Drawn& question : drawn_quiz(first)) expected.push_back(question.shown);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDirectory scratch;
    Program::Options clocked = testing_support::quick_program(scratch.path());
    clocked.environment.emplace_back("TOVAMIR_SHIM_CLOCK", std::to_string(c.first));
    Program program(clocked);
    program.type(testing_support::quiz_all_right(first) + "2\n3\n");
    program.close_input();  // a quiz other than the one expected ends here, not at a timeout
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(questions_shown(program.output()), expected);
    EXPECT_EQ(testing_support::occurrences(program.output(), texts::kRight), 10u);
    EXPECT_NE(program.output().find(texts::kSmart), std::string::npos);
  }
}

}  // namespace
