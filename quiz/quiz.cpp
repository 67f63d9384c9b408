#include "quiz/quiz.h"

#include <cstdlib>
#include <ctime>

namespace tovamir {
namespace {

constexpr int kQuestions = 10;
constexpr int kPoints[] = {10, 7, 5};

// Takes up to three attempts at one question. Returns the points earned, or
// -1 when the input ends.
int ask(Console& console, int expected) {
  static constexpr const char* kRetry[] = {
      "回答错误，请重新回答\n",
      "回答错误，还有最后一次机会，请重新认真回答\n",
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Number answer = console.read_number();
    if (answer.kind == Number::end) return -1;
    if (answer.is(expected)) {
      console.write("回答正确\n");
      return kPoints[attempt];
    }
    if (attempt < 2) console.write(kRetry[attempt]);
  }
  console.print("回答错误，正确答案为:%d\n自动进入下一题...", expected);
  console.pause(1000);
  return 0;
}

}  // namespace

int max(int a, int b) { return a > b ? a : b; }
int min(int a, int b) { return a < b ? a : b; }

Question make_question(int a, int b, int bit) {
  if (bit == 0) {
    const int left = min(a, b);
    const int expected = max(a, b);
    return {left, '+', expected - left, expected};
  }
  const int left = max(a, b);
  const int right = min(a, b);
  return {left, '-', right, left - right};
}

const char* grade(std::int32_t total) {
  if (total >= 90) return "您的水平：SMART";
  if (total >= 80) return "您的水平：GOOD";
  if (total >= 70) return "您的水平：OK";
  if (total >= 60) return "您的水平：PASS";
  return "TRY AGAIN";
}

Flow test(Console& console, Board& board) {
  std::int32_t total = 0;
  for (int question = 0; question < kQuestions; ++question) {
    console.clear();
    // Reseeded before every question from the clock, as the quiz always was.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int a = std::rand() % 51;
    const int b = std::rand() % 51;
    const int bit = std::rand() & 1;
    const Question q = make_question(a, b, bit);
    console.print("%d %c %d = \n", q.left, q.op, q.right);
    const int points = ask(console, q.expected);
    if (points < 0) return Flow::input_ended;
    total += points;
    console.pause(1000);
  }
  console.write("您已完成所有十道题目\n");
  console.write(grade(total));
  console.write("\n");
  console.pause(2000);
  return recored(console, board, total);
}

}  // namespace tovamir
