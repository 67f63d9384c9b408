#include "quiz/quiz.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "question.h"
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

// Every operand pair with every operator the draw can make: the answer is
// what the question shown asks, as a pupil reads it (question.h), within 0 to 50.
TEST(MakeQuestion, StaysWithinZeroToFiftyForEveryDraw) {
  for (int a = 0; a <= 50; ++a)
    for (int b = 0; b <= 50; ++b)
      for (int bit = 0; bit < tovamir::kOperators; ++bit) {
        SCOPED_TRACE(testing::Message() << a << " " << b << " " << bit);
        const tovamir::Question q = tovamir::make_question(a, b, bit);
        ASSERT_EQ((testing_support::ShownQuestion{q.left, q.op, q.right}.answer()), q.expected);
        ASSERT_TRUE(q.left >= 0 && q.right >= 0 && q.expected >= 0 && q.expected <= 50);
      }
}

// Over many seeds the draw reaches both ends of 0 to 50 with each operand
// and makes every operator: each number is shown as the first operand, and
// both operands drawn 50, or both 0, show 50 + 0, 50 - 50, 0 + 0 and 0 - 0.
TEST(DrawQuestion, ReachesEveryOperandAndEveryOperator) {
  std::set<int> left;
  std::set<char> operators;
  std::set<std::string> shown;
  for (unsigned seed = 0; seed < 100000; ++seed) {
    const tovamir::Question q = tovamir::draw_question(seed);
    left.insert(q.left);
    operators.insert(q.op);
    shown.insert(testing_support::ShownQuestion{q.left, q.op, q.right}.text());
  }
  EXPECT_EQ(left.size(), 51u);
  EXPECT_EQ(*left.begin(), 0);
  EXPECT_EQ(*left.rbegin(), 50);
  for (const char* both_ends : {"50 + 0 = ", "50 - 50 = ", "0 + 0 = ", "0 - 0 = "})
    EXPECT_TRUE(shown.contains(both_ends)) << both_ends;
  EXPECT_EQ(operators.size(), static_cast<std::size_t>(tovamir::kOperators));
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
