#pragma once
// What the fault tests share: a full board that any quiz beats and the
// sessions that beat it, and a quiz answered ahead on a set clock; the shim's
// set-up comes with it (shim.h).

#include <gtest/gtest.h>

#include <string>

#include "program.h"
#include "question.h"
#include "quiz/quiz.h"
#include "shim.h"
#include "support.h"
#include "texts.h"

namespace testing_support {

// Ten entries a total of 0 beats from the first place on, one per line.
inline const std::string kOld = "-1 a\n-2 b\n-3 c\n-4 d\n-5 e\n-6 f\n-7 g\n-8 h\n-9 i\n-10 j\n";

// The first row of the listing of kOld, and of the built-in board.
inline const std::string kOldFirstRow = "1  a              -1\n";
inline const std::string kDefaultFirstRow = "1  xxx            0\n";

// kOld as written back after each of `names` recorded at 0 in turn: a later
// 0 goes below the earlier ones, which it does not beat.
inline std::string board_after(const std::string& names) {
  std::string text;
  for (const char name : names) text += "0 " + std::string(3, name) + " ";
  for (int i = 1; i <= 10 - static_cast<int>(names.size()); ++i)
    text += "-" + std::to_string(i) + " " + char('a' + i - 1) + " ";
  return text;
}

// `count` wrong answers: no question's answer is -1.
inline std::string misses(int count) {
  std::string typed;
  for (int i = 0; i < count; ++i) typed += "-1\n";
  return typed;
}

// A quiz missed throughout (total 0), up to the offer.
inline std::string missed_quiz() { return "1\n" + misses(30); }

// The offer accepted under three times `name`, then quit.
inline std::string accepted(char name) { return "1\n" + std::string(3, name) + "\n3\n"; }

// A missed quiz, the place accepted under three times `name`, then quit.
inline std::string session(char name) { return missed_quiz() + accepted(name); }

// A quiz as it arrives on a pipe.
inline const QuizScreen kPiped = quiz_screen("\n");

// A pupil who lists the board, answers all ten questions right, which beats
// any board, accepts the place as Zed and quits.
inline void list_then_record_all_right(Program& program) {
  program.type("2\nx\n1\n");
  ASSERT_EQ(answer_quiz(program, 0, all("r"), kPiped).size(), 10u);
  program.type("1\nZed\n3\n");
  EXPECT_EQ(program.wait_exit(), 0);
}

// The quiz chosen from the menu and all ten questions answered right, typed
// ahead, when the shim sets the calendar clock (TOVAMIR_SHIM_CLOCK) to `first`
// at the first question and one second on at each next: the questions are the
// program's own draw for those seconds, so a wider draw changes nothing here.
inline std::string quiz_all_right(long long first) {
  std::string typed = "1\n";
  for (long long second = first; second < first + 10; ++second)
    typed += std::to_string(tovamir::draw_question(static_cast<unsigned>(second)).expected) + "\n";
  return typed;
}

}  // namespace testing_support
