#include "quiz/quiz.h"

#include <cstdlib>
#include <ctime>
#include <iterator>

#include "leaderboard/record.h"

namespace tovamir {
namespace {

// What a quiz is made of.
constexpr int kQuestions = 10;
constexpr int kLargest = 50;           // operands and answers run from 0 to this
constexpr int kPoints[] = {10, 7, 5};  // for a right answer at each attempt in turn
constexpr int kAttempts = static_cast<int>(std::size(kPoints));
constexpr int kQuestionPauseMs = 1000;  // after every question
constexpr int kRevealPauseMs = 1000;    // after the answer is shown, on top of that
constexpr int kGradePauseMs = 2000;     // after the grade, before the leaderboard

// What the quiz says, in the order a pupil meets it.
constexpr char kQuestion[] = "%d %c %d = \n";
constexpr char kRight[] = "回答正确\n";
constexpr const char* kRetry[] = {
    "回答错误，请重新回答\n",
    "回答错误，还有最后一次机会，请重新认真回答\n",
};
static_assert(std::size(kRetry) + 1 == std::size(kPoints));
constexpr char kRevealed[] = "回答错误，正确答案为:%d\n自动进入下一题...";
constexpr char kAllDone[] = "您已完成所有十道题目\n";

// The lowest total of each grade, best first; a total below them all gets kNoGrade.
struct Grade {
  std::int32_t lowest;
  const char* line;
};
constexpr Grade kGrades[] = {
    {90, "您的水平：SMART"},
    {80, "您的水平：GOOD"},
    {70, "您的水平：OK"},
    {60, "您的水平：PASS"},
};
constexpr char kNoGrade[] = "TRY AGAIN";

int max(int a, int b) { return a > b ? a : b; }
int min(int a, int b) { return a < b ? a : b; }

// What one question earned, unless the input ended first.
struct Answered {
  Flow flow;
  int points;
};

// Takes up to three attempts at one question; after the third miss shows the
// answer and moves on by itself.
Answered ask(Console& console, int expected) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const Number answer = console.read_number();
    if (answer.kind == Number::end) return {Flow::input_ended, 0};
    if (answer.is(expected)) {
      console.write(kRight);
      return {Flow::go_on, kPoints[attempt]};
    }
    if (attempt + 1 < kAttempts) console.write(kRetry[attempt]);
  }
  console.print(kRevealed, expected);
  console.pause(kRevealPauseMs);
  return {Flow::go_on, 0};
}

}  // namespace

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

// For two operators `& 1` and `% kOperators` draw the same bit; the modulo
// keeps a wider draw a one-line change.
Question draw_question(unsigned seed) {
  std::srand(seed);
  const int a = std::rand() % (kLargest + 1);
  const int b = std::rand() % (kLargest + 1);
  const int bit = std::rand() % kOperators;
  return make_question(a, b, bit);
}

const char* grade(std::int32_t total) {
  for (const Grade& g : kGrades)
    if (total >= g.lowest) return g.line;
  return kNoGrade;
}

Flow test(Console& console, Board& board) {
  std::int32_t total = 0;
  for (int question = 0; question < kQuestions; ++question) {
    console.clear();
    // Seeded from the clock, in whole seconds, before every question rather
    // than once a quiz: at least a second's pause lies between two seedings,
    // so each question is drawn from a seed of its own.
    const Question q = draw_question(static_cast<unsigned>(std::time(nullptr)));
    console.print(kQuestion, q.left, q.op, q.right);
    const Answered answered = ask(console, q.expected);
    if (answered.flow == Flow::input_ended) return Flow::input_ended;
    total += answered.points;
    console.pause(kQuestionPauseMs);
  }
  console.write(kAllDone);
  console.write(grade(total));
  console.write("\n");
  console.pause(kGradePauseMs);
  return recored(console, board, total);
}

}  // namespace tovamir
