// The menu and the quiz as dialogues: scripted input, recorded screen and pauses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/menu.h"
#include "question.h"
#include "quiz/quiz.h"
#include "support.h"
#include "texts.h"

namespace {

using testing_support::all;
using testing_support::kBoardFile;
using testing_support::occurrences;
using testing_support::paused;
using testing_support::pupil;
using testing_support::ScratchDirectory;
using testing_support::ScriptedConsole;
using namespace testing_support::texts;
using namespace testing_support::waits;

// The menu exactly as drawn on every pass.
const std::string kMenuPass = "<clear><colour>" + kMenu;

// The screen of one question, from its clear to the next one (included).
std::string question_block(const std::string& screen, std::size_t question) {
  // Questions count from 0, and each is found by the " = " and line break that end its line; the
  // screen must hold more than `question` of them.
  std::size_t at = screen.find(" = \n");
  for (std::size_t i = 0; i < question; ++i) at = screen.find(" = \n", at + 1);
  const std::size_t start = screen.rfind("<clear>", at);
  const std::size_t end = screen.find("<clear>", at);
  // The 7 is the length of "<clear>", so a test can pin that nothing is shown between the last
  // pause and the next screen.
  return screen.substr(start, end == std::string::npos ? std::string::npos : end + 7 - start);
}

// GoogleTest builds a new fixture for each test, so each starts with its own scratch folder and
// the default board. menu() changes `board` in place, which is how tests read back a recorded
// total.
struct MenuTest : testing::Test {
  ScratchDirectory scratch;
  tovamir::Board board = tovamir::default_board();
};

TEST_F(MenuTest, DrawsTheMenuAndQuitsOnThreeWithoutTouchingTheFile) {
  ScriptedConsole console("3\n");
  EXPECT_EQ(tovamir::menu(console, board), 0);
  EXPECT_EQ(console.screen, kMenuPass);
  EXPECT_TRUE(scratch.names().empty());
}

// 是 too: it stands for 1 at the offer of a place only.
TEST_F(MenuTest, RedrawsSilentlyForAnyOtherNumberOrWord) {
  // Nine words come before the 3, and each costs one redraw; with the first drawing that makes the
  // 10 passes expected below.
  ScriptedConsole console("0 4\n-1\n12 abc 1.5 99999999999 +3x 是 3");
  EXPECT_EQ(tovamir::menu(console, board), 0);
  std::string expected;
  for (int pass = 0; pass < 10; ++pass) expected += kMenuPass;
  EXPECT_EQ(console.screen, expected);
}

// The full-width space bar of an input method types U+3000 after the choice.
TEST_F(MenuTest, AChoiceBeforeAnIdeographicSpaceIsTaken) {
  const std::string listing = "<clear>" + kListing + kDefaultRows + kBack;
  // U+3000 in UTF-8 and in GBK.
  for (const auto& [space, encoding] :
       {std::pair<std::string, tovamir::Encoding>{"\xe3\x80\x80", tovamir::Encoding::utf8},
        std::pair<std::string, tovamir::Encoding>{"\xa1\xa1", tovamir::Encoding::gbk}}) {
    // The x answers the prompt under the listing and the 3 then quits. Were x read as a menu
    // choice, a third menu pass would be drawn.
    const std::string typed = "2" + space + "\nx" + space + "3" + space + "\n";
    SCOPED_TRACE(testing::PrintToString(typed));
    ScriptedConsole console(typed, encoding);
    EXPECT_EQ(tovamir::menu(console, board), 0);
    EXPECT_EQ(console.screen, kMenuPass + listing + kMenuPass);
  }
}

TEST_F(MenuTest, EndOfInputEndsTheProgram) {
  // No input, blanks only, and a refused choice with nothing after it: each returns the same 0 as
  // quitting with 3.
  for (const char* input : {"", "  \n\n", "5 "}) {
    SCOPED_TRACE(input);
    ScriptedConsole console(input);
    EXPECT_EQ(tovamir::menu(console, board), 0);
    EXPECT_TRUE(console.input_ended());
  }
}

TEST_F(MenuTest, EveryAttemptPathHasItsVerdictPointsAndPauses) {
  ScriptedConsole console("1\n");
  // The questions are not known beforehand, so the answers come from a callback that sees the
  // screen. The 2 then declines the offered place and the 3 quits at the menu.
  console.more = pupil({{"r", "wr", "wwr", "www", "xr", "W", "r", "r", "r", "r"}}, {"2\n3\n"});
  EXPECT_EQ(tovamir::menu(console, board), 0);
  const std::string& s = console.screen;

  EXPECT_EQ(s.find(kMenuPass + "<clear>"), 0u);
  EXPECT_NE(question_block(s, 0).find(" = \n" + kRight + paused(kAfterQuestion) + "<clear>"), std::string::npos);
  EXPECT_NE(question_block(s, 1).find(" = \n" + kTryAgain + kRight + paused(kAfterQuestion) + "<clear>"),
            std::string::npos);
  EXPECT_NE(
      question_block(s, 2).find(" = \n" + kTryAgain + kLastChance + kRight + paused(kAfterQuestion) + "<clear>"),
      std::string::npos);
  const std::string missed = question_block(s, 3);
  const auto question = testing_support::last_question(missed);
  // The revealed text holds the answer, so the question is read back from its own block; ASSERT
  // stops the test before an empty result is dereferenced.
  ASSERT_TRUE(question);
  EXPECT_NE(missed.find(" = \n" + kTryAgain + kLastChance + revealed(question->answer()) + paused(kAfterReveal) +
                        paused(kAfterQuestion) + "<clear>"),
            std::string::npos);
  EXPECT_NE(question_block(s, 4).find(" = \n" + kTryAgain + kRight), std::string::npos);
  // A wrong and a right answer on one line: a miss, then 7 points.
  EXPECT_NE(question_block(s, 5).find(" = \n" + kTryAgain + kRight), std::string::npos);

  // 10 + 7 + 5 + 0 + 7 + 7 + 4 * 10 = 76.
  EXPECT_NE(
      s.find(kRight + paused(kAfterQuestion) + kAllDone + kOk + "\n" + paused(kAfterGrade) + kOffer + kMenuPass),
      std::string::npos);
  EXPECT_EQ(occurrences(s, " = \n"), 10u);
  EXPECT_EQ(occurrences(s, "<clear><colour>"), 2u);
}

TEST_F(MenuTest, EachAttemptEarnsItsPointsAndTheTotalIsRecorded) {
  // A question earns 10, 7 or 5 points at the first, second or third attempt and 0 when missed: 8
  // * 10 + 7 + 0 = 87, and 5 * 10 + 2 * 7 + 5 = 69. The totals 69 and 70 pin the border between
  // two grades.
  struct Case {
    std::vector<std::string> plan;
    int total;
    std::string grade;
  } const cases[] = {
      {all("r"), 100, kSmart},
      {all("wr"), 70, kOk},
      {all("wwr"), 50, kTryHarder},
      {{"r", "r", "r", "r", "r", "r", "r", "r", "wr", "www"}, 87, kGood},
      {{"r", "r", "r", "r", "r", "wr", "wr", "wwr", "www", "www"}, 69, kPass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    // Without this reset the 100 of the first case would stay at the top, and board[0] would not
    // show a later total.
    std::filesystem::remove(kBoardFile);
    board = tovamir::default_board();
    ScriptedConsole console("1\n");
    console.more = pupil({c.plan}, {"1 Kim\n3\n"});
    EXPECT_EQ(tovamir::menu(console, board), 0);
    EXPECT_NE(console.screen.find(kAllDone + c.grade + "\n"), std::string::npos);
    EXPECT_EQ(board[0].score, c.total);
    EXPECT_STREQ(board[0].name, "Kim");
  }
}

TEST_F(MenuTest, TheLastRevealRunsIntoTheClosingLine) {
  ScriptedConsole console("1\n");
  console.more = pupil({all("www")}, {"2\n"});
  EXPECT_EQ(tovamir::menu(console, board), 0);
  EXPECT_NE(console.screen.find(kMovingOn + paused(kAfterReveal) + paused(kAfterQuestion) + kAllDone + kTryHarder +
                                "\n" + paused(kAfterGrade)),
            std::string::npos);
  EXPECT_EQ(console.pauses.size(), 10u * 2 + 1);
}

TEST_F(MenuTest, ASecondQuizStartsFromZero) {
  ScriptedConsole console("1\n");
  // Ann takes the place with the first 1, and the second 1 starts the next quiz. Had its total
  // gone on from 100, ten misses would still be graded kSmart.
  console.more = pupil({all("r"), all("www")}, {"1 Ann\n1\n", "3\n"});
  EXPECT_EQ(tovamir::menu(console, board), 0);
  const std::string& s = console.screen;
  EXPECT_NE(s.find(kAllDone + kSmart + "\n"), std::string::npos);
  EXPECT_NE(s.find(kAllDone + kTryHarder + "\n"), std::string::npos);
  EXPECT_EQ(board[0].score, 100);
}

TEST_F(MenuTest, EndOfInputMidQuizEndsAtOnceWithoutWritingTheFile) {
  ScriptedConsole console("1\n");
  console.more = [](const std::string& screen) -> std::string {
    const auto question = testing_support::last_question(screen);
    // Two questions are answered right; at the third the callback returns nothing, which ends the
    // input with that question still open.
    return question && occurrences(screen, " = \n") < 3 ? testing_support::typed_for('r', question->answer()) : "";
  };
  EXPECT_EQ(tovamir::menu(console, board), 0);
  EXPECT_TRUE(console.screen.ends_with(" = \n"));
  EXPECT_TRUE(scratch.names().empty());
}

}  // namespace
