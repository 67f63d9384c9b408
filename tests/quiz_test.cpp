#include "quiz/quiz.h"

#include <gtest/gtest.h>

namespace {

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

TEST(Grade, FollowsTheBounds) {
  struct Case {
    int total;
    const char* line;
  } const cases[] = {
      {100, "您的水平：SMART"}, {90, "您的水平：SMART"}, {89, "您的水平：GOOD"},
      {80, "您的水平：GOOD"},   {79, "您的水平：OK"},    {70, "您的水平：OK"},
      {69, "您的水平：PASS"},   {60, "您的水平：PASS"},  {59, "TRY AGAIN"},
      {0, "TRY AGAIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    EXPECT_STREQ(tovamir::grade(c.total), c.line);
  }
}

}  // namespace
