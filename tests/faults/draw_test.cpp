// The questions on the screen against the program's own draw: with the
// calendar clock set by the shim, each question is the one drawn from a seed
// of its own second, the low 32 bits of it. What a draw may hold (its ranges,
// its operators) is quiz_test.cpp's.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "faults.h"
#include "quiz/quiz.h"

namespace {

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

// The line of the question drawn from `seed`, without its line feed.
std::string line_drawn_from(unsigned seed) {
  const tovamir::Question q = tovamir::draw_question(seed);
  return testing_support::ShownQuestion{q.left, q.op, q.right}.text();
}

TEST(Drawing, EachQuestionIsDrawnFromTheSecondItIsAskedIn) {
  const long long first = 1'798'000'000;  // in 2026
  struct Case {
    const char* label;
    long long first;
  } const cases[] = {
      {"a clock in 2026", first},
      // Past 2106: only the low 32 bits of the second are the seed.
      {"a clock past 2^32 seconds", first + (1LL << 32)},
  };
  std::vector<std::string> expected;
  for (long long second = first; second < first + 10; ++second)
    expected.push_back(line_drawn_from(static_cast<unsigned>(second)));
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
