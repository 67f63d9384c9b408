/*
 * Checks question making and grading by calling them directly with chosen arguments. A table pins
 * exact questions for a few draws, and a sweep then holds the arithmetic and the range for every
 * draw. Grading is probed on both sides of each bound.
 */
#include "quiz/quiz.h"

#include <gtest/gtest.h>

#include <string>

#include "texts.h"

namespace {

// Bit 0 adds the difference to the smaller draw: 12 and 42 give 12 + 30 = 42. Bit 1 takes the
// smaller from the larger: 42 - 12 = 30. Swapping the draws changes nothing.
TEST(MakeQuestion, BuildsEachQuestionFromItsAnswer) {
  struct Case {
    int a, b, bit;
    int left;
    char op;
    int right, expected;
  } const cases[] = {
      {12, 42, 0, 12, '+', 30, 42}, {42, 12, 0, 12, '+', 30, 42}, {42, 12, 1, 42, '-', 12, 30},
      {12, 42, 1, 42, '-', 12, 30}, {7, 7, 0, 7, '+', 0, 7},      {7, 7, 1, 7, '-', 7, 0},
      {0, 0, 0, 0, '+', 0, 0},      {0, 0, 1, 0, '-', 0, 0},      {0, 50, 0, 0, '+', 50, 50},
      {50, 0, 1, 50, '-', 0, 50},   {50, 50, 0, 50, '+', 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.bit);
    const tovamir::Question q = tovamir::make_question(c.a, c.b, c.bit);
    EXPECT_EQ(q.left, c.left);
    EXPECT_EQ(q.op, c.op);
    EXPECT_EQ(q.right, c.right);
    EXPECT_EQ(q.expected, c.expected);
  }
}

TEST(MakeQuestion, StaysWithinZeroToFiftyForEveryDraw) {
  for (int a = 0; a <= 50; ++a)
    for (int b = 0; b <= 50; ++b)
      for (int bit = 0; bit <= 1; ++bit) {
        const tovamir::Question q = tovamir::make_question(a, b, bit);
        const int result = q.op == '+' ? q.left + q.right : q.left - q.right;
        ASSERT_EQ(result, q.expected);
        ASSERT_TRUE(q.left >= 0 && q.right >= 0 && q.expected >= 0 && q.expected <= 50);
      }
}

// Neighbouring totals such as 90 and 89 must get different lines, so each bound is inclusive.
TEST(Grade, FollowsTheBounds) {
  using namespace testing_support::texts;
  struct Case {
    int total;
    std::string line;
  } const cases[] = {
      {100, kSmart}, {90, kSmart}, {89, kGood}, {80, kGood},      {79, kOk},
      {70, kOk},     {69, kPass},  {60, kPass}, {59, kTryHarder}, {0, kTryHarder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(tovamir::grade(c.total), c.line);
  }
}

}  // namespace
