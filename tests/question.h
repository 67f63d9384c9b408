#pragma once
// Reading a question off the screen and what a pupil types to it: one parser
// for the scripted console, the pseudo-terminal driver, the fuzzer and the
// benchmark. Header-only, so that a test that parses a question links nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// A question as the quiz shows it: "12 + 30 = ".
struct ShownQuestion {
  int left;
  char op;  // '+' or '-'
  int right;

  int answer() const { return op == '+' ? left + right : left - right; }
  // The question's text as the program writes it, before its line break.
  std::string text() const { return std::to_string(left) + ' ' + op + ' ' + std::to_string(right) + " = "; }
};

namespace detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the run of digits that ends at `end` starts.
inline std::size_t digits_before(std::string_view text, std::size_t end) {
  while (end > 0 && is_digit(text[end - 1])) --end;
  return end;
}

// The value of up to nine digits; more cannot be an operand of 0 to 50.
inline std::optional<int> number(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (const char digit : digits) value = value * 10 + (digit - '0');
  return value;
}

}  // namespace detail

// The last question in `screen`, read backwards from its last " = ": two
// numbers around " + " or " - ". Nothing if that is not a question.
inline std::optional<ShownQuestion> last_question(std::string_view screen) {
  const std::size_t equals = screen.rfind(" = ");
  if (equals == std::string_view::npos) return std::nullopt;
  const std::size_t right_start = detail::digits_before(screen, equals);
  if (right_start < 4 || screen[right_start - 1] != ' ' || screen[right_start - 3] != ' ') return std::nullopt;
  const char op = screen[right_start - 2];
  if (op != '+' && op != '-') return std::nullopt;
  const std::size_t left_end = right_start - 3;
  const std::size_t left_start = detail::digits_before(screen, left_end);
  const auto left = detail::number(screen.substr(left_start, left_end - left_start));
  const auto right = detail::number(screen.substr(right_start, equals - right_start));
  if (!left || !right) return std::nullopt;
  return ShownQuestion{*left, op, *right};
}

// How a pupil takes one question, one letter per attempt: 'r' the right
// answer, 'w' a wrong number, 'x' a word that is no number, 'W' a wrong and
// the right answer typed on one line (two attempts). "www" misses all three.
using Course = std::string_view;

// The line a pupil types for attempt `how` at a question whose answer is `answer`.
inline std::string typed_for(char how, int answer) {
  switch (how) {
    case 'r': return std::to_string(answer) + "\n";
    case 'w': return std::to_string(answer + 1) + "\n";
    case 'x': return "abc\n";
    default:  // 'W'
      return std::to_string(answer + 1) + " " + std::to_string(answer) + "\n";
  }
}

// Everything typed for a course, typed ahead at once.
inline std::string typed_for(Course course, int answer) {
  std::string typed;
  for (const char how : course) typed += typed_for(how, answer);
  return typed;
}

// Whether a course ends in the right answer; else the question is missed and
// its answer revealed.
inline bool ends_right(Course course) { return !course.empty() && (course.back() == 'r' || course.back() == 'W'); }

}  // namespace testing_support
