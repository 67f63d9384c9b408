// The real program in a pseudo-terminal: what the pupil sees, with real pauses.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "pause.h"
#include "program.h"
#include "question.h"
#include "shim.h"
#include "support.h"
#include "texts.h"
#include "waits.h"

namespace {

using std::chrono::milliseconds;
using testing_support::expect_pause;
using testing_support::kBoardFile;
using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::write_file;
using testing_support::texts::on_terminal;
// How much later than the pause the verdict before it may arrive.
constexpr milliseconds kLate{1000};
namespace texts = testing_support::texts;
using namespace testing_support::waits;

using texts::kClear;
using texts::kColour;
using texts::kEnter;
using texts::kLeave;
// What arrives through the terminal, which ends each line with CR LF.
const std::string kMenu = on_terminal(texts::kMenu);
const std::string kListing = on_terminal(texts::kListing);
const std::string kDefaultRows = on_terminal(texts::kDefaultRows);
const testing_support::QuizScreen kQuiz = testing_support::quiz_screen("\r\n");

struct EndToEnd : testing::Test {
  ScratchDirectory scratch;
  Program::Options options() const {
    Program::Options made;
    made.directory = scratch.path().string();
    return made;
  }
};

// A whole quiz sleeps through 14 s of pauses, each of them checked; two tests
// share them so that CTest runs the halves side by side. The first questions'
// pauses are checked by one; the other, whose first pauses the shim skips,
// checks the rest. Where the shim cannot be preloaded, the second sleeps
// through them all and checks them all.
constexpr int kFirstQuestions = 7;
const std::size_t kSecondChecksFrom = testing_support::kNoPreload ? 0 : kFirstQuestions;

// The program with the first questions' pauses skipped (one pause each, as
// they are answered right), where the shim can be preloaded.
Program::Options after_the_first_questions(const Program::Options& options) {
  if (testing_support::kNoPreload) return options;
  return testing_support::with_shim(options, "TOVAMIR_SHIM_SLEEP_FROM", std::to_string(kFirstQuestions));
}

// The pause after question `question` of `answered`, which ends with the next
// question's screen, or after the last question at `closing`.
void expect_question_pause(const Program& program, const std::vector<testing_support::Answered>& answered,
                           std::size_t question, bool right, std::size_t closing) {
  SCOPED_TRACE(testing::Message() << "question " << question);
  const testing_support::Answered& one = answered[question];
  const std::size_t next =
      question + 1 < answered.size() ? program.output().find(kClear, one.outcome_end) : closing;
  expect_pause(program, one.typed, one.outcome_end - 1, next,
               right ? kAfterQuestion : kAfterReveal + kAfterQuestion, kLate);
}

// Answers the ten questions from the screen: right, except those in `missed`,
// which are missed three times. Checks the pauses from question `checked_from`
// on; returns where the grade ends.
std::size_t answer_checking_pauses(Program& program, std::size_t from, std::initializer_list<int> missed,
                                   std::size_t checked_from, Program::Clock::time_point* last_typed) {
  std::vector<std::string> courses(10, "r");
  for (const int question : missed) courses[question] = "www";
  const auto answered = testing_support::answer_quiz(program, from, courses, kQuiz);
  EXPECT_EQ(answered.size(), 10u);
  if (answered.size() != 10) return std::string::npos;
  const std::string all_done = on_terminal(texts::kAllDone);
  const std::size_t closing = program.wait_for(all_done, answered.back().outcome_end, 5);
  EXPECT_NE(closing, std::string::npos);
  if (closing == std::string::npos) return closing;
  for (std::size_t question = checked_from; question < 10; ++question)
    expect_question_pause(program, answered, question, courses[question] == "r", closing - all_done.size());
  *last_typed = answered.back().typed;
  return program.wait_for("\r\n", closing);
}

// Command-line arguments change nothing.
TEST_F(EndToEnd, DrawsTheMenuAndQuitsWithStatusZero) {
  for (const bool with_arguments : {false, true}) {
    SCOPED_TRACE(with_arguments ? "with arguments" : "without arguments");
    Program::Options started = options();
    if (with_arguments) started.command = {testing_support::program_path(), "--help", "2", kBoardFile};
    Program program(started);
    const std::size_t menu = program.wait_for(texts::kChoose);
    ASSERT_NE(menu, std::string::npos);
    EXPECT_EQ(program.output(), kEnter + kClear + kColour + kMenu);
    program.type("3\n");
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(program.output().substr(menu), kLeave);
    EXPECT_TRUE(scratch.names().empty());
  }
}

TEST_F(EndToEnd, EndOfInputLeavesTheAlternateScreenWithNothingAfter) {
  Program program(options());
  ASSERT_NE(program.wait_for(texts::kChoose), std::string::npos);
  program.type("4\n");
  const std::size_t second = program.wait_for(texts::kChoose, program.wait_for(kClear, kEnter.size() + 1));
  ASSERT_NE(second, std::string::npos);
  program.type("\x04");
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_EQ(program.output().substr(second), kLeave);
  EXPECT_EQ(testing_support::occurrences(program.output(), kEnter), 1u);
}

TEST_F(EndToEnd, WritesPlainTextWhenNotOnATerminal) {
  struct Case {
    const char* label;
    bool terminal;
    const char* term;
    std::string newline;
  } const cases[] = {
      {"pipes", false, "xterm", "\n"},
      {"dumb terminal", true, "dumb", "\r\n"},
      {"no TERM", true, "", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Program::Options plain = options();
    plain.terminal = c.terminal;
    plain.term = c.term;
    Program program(plain);
    program.type("4\n3\n");
    EXPECT_EQ(program.wait_exit(), 0);
    const std::string menu = c.newline == "\n" ? texts::kMenu : kMenu;
    // The clear before the second menu ends the prompt's line.
    EXPECT_EQ(program.output(), menu + c.newline + menu);
  }
}

TEST_F(EndToEnd, APlainTranscriptPutsEachQuestionOnALineOfItsOwn) {
  Program::Options plain = options();
  plain.terminal = false;
  Program program(plain);
  program.type("1\n");
  const std::size_t first = program.wait_for(" = \n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(program.output().find(texts::kChoose + "\n"), std::string::npos);
  program.type("-1 -1 -1\n");
  const std::size_t revealed = program.wait_for(texts::kMovingOn, first);
  ASSERT_NE(revealed, std::string::npos);
  const std::size_t second = program.wait_for(" = \n", revealed, 5);
  ASSERT_NE(second, std::string::npos);
  // The reveal's line is ended, and the next question starts a line of its own.
  const std::string between = program.output().substr(revealed, second - revealed);
  const auto question = testing_support::last_question(between);
  ASSERT_TRUE(question) << between;
  EXPECT_EQ(between, "\n" + question->text() + "\n");
}

// Each of the first questions answered right stands for a second before the next.
TEST_F(EndToEnd, TheFirstQuestionsPauseASecondEach) {
  Program program(options());
  ASSERT_NE(program.wait_for(texts::kChoose), std::string::npos);
  program.type("1\n");
  const auto answered =
      testing_support::answer_quiz(program, 0, std::vector<std::string>(kFirstQuestions, "r"), kQuiz);
  ASSERT_EQ(answered.size(), std::size_t{kFirstQuestions});
  // The next question's screen ends the last pause.
  const std::size_t next = program.wait_for(kClear, answered.back().outcome_end);
  ASSERT_NE(next, std::string::npos);
  for (std::size_t question = 0; question < kFirstQuestions; ++question)
    expect_question_pause(program, answered, question, true, next - kClear.size());
  program.type("\x04");
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST_F(EndToEnd, AWholeQuizIsRecordedAndListed) {
  Program program(after_the_first_questions(options()));
  ASSERT_NE(program.wait_for(texts::kChoose), std::string::npos);
  program.type("1\n");
  Program::Clock::time_point last_answer;
  const std::size_t graded = answer_checking_pauses(program, 0, {9}, kSecondChecksFrom, &last_answer);
  ASSERT_NE(graded, std::string::npos);
  EXPECT_TRUE(program.output().substr(0, graded).ends_with(
      on_terminal(texts::kMovingOn + texts::kAllDone + texts::kSmart + "\n")));

  const std::size_t offer = program.wait_for(on_terminal(texts::kOffer), graded, 5);
  ASSERT_NE(offer, std::string::npos);
  // The grade stands for its pause, after the pauses that followed the last miss.
  expect_pause(program, last_answer + kAfterReveal + kAfterQuestion, graded - 1, offer - 1, kAfterGrade, kLate);
  program.type("1\n");
  ASSERT_NE(program.wait_for(texts::kAskName, offer), std::string::npos);
  const auto named = Program::Clock::now();
  program.type("Lily\n");
  const std::size_t recorded = program.wait_for(texts::kRecorded, offer);
  ASSERT_NE(recorded, std::string::npos);
  const std::size_t menu = program.wait_for(kClear, recorded, 5);
  expect_pause(program, named, recorded - 1, menu - 1, kAfterRecording, kLate);
  EXPECT_EQ(read_file(scratch.path() / kBoardFile),
            "90 Lily 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ");

  ASSERT_NE(program.wait_for(texts::kChoose, menu), std::string::npos);
  program.type("2\n");
  const std::size_t listed = program.wait_for(texts::kBack, menu);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_NE(program.output().find(kClear + kListing + "1  Lily           90\r\n2  xxx            0\r\n", menu),
            std::string::npos);
  program.type("\n\nok 3\n");
  EXPECT_EQ(program.wait_exit(), 0);
  // One alternate screen for the whole session, the colour on every menu pass,
  // and the normal screen's scrollback never erased.
  const std::string& all = program.output();
  EXPECT_EQ(all.find(kEnter), 0u);
  EXPECT_EQ(testing_support::occurrences(all, kEnter), 1u);
  EXPECT_EQ(testing_support::occurrences(all, kClear + kColour), 3u);
  EXPECT_EQ(all.find("\033[3J"), std::string::npos);
  EXPECT_TRUE(all.ends_with(texts::kChoose + kLeave));
}

// A Chinese input method in full-width mode types ０-９ (U+FF10..U+FF19): they
// choose at the menu and answer a question like ASCII digits.
TEST_F(EndToEnd, FullWidthDigitsChooseAndAnswer) {
  const auto full_width = [](int number) {
    std::string typed;
    for (const char digit : std::to_string(number)) typed += std::string("\xef\xbc") + char(0x90 + (digit - '0'));
    return typed;
  };
  Program program(options());
  const std::size_t menu = program.wait_for(texts::kChoose);
  ASSERT_NE(menu, std::string::npos);
  program.type(full_width(2) + "\n");
  const std::size_t listed = program.wait_for(texts::kBack, menu);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_TRUE(program.output().substr(menu, listed - menu).starts_with(kClear + kListing + kDefaultRows));
  program.type("x\n" + full_width(1) + "\n");
  const std::size_t line_end = program.wait_for(kQuiz.question_end, listed);
  ASSERT_NE(line_end, std::string::npos);
  const auto question = testing_support::last_question(std::string_view(program.output()).substr(0, line_end));
  ASSERT_TRUE(question);
  program.type(full_width(question->answer()) + "\n");
  const std::size_t verdict = program.wait_for("\r\n", line_end);
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_EQ(program.output().substr(line_end, verdict - line_end), kQuiz.right);
  program.type("\x04");
  EXPECT_EQ(program.wait_exit(), 0);
}

// In an input method's full-width mode the space bar types U+3000, which
// parts the words: at the menu, after answers in ASCII and full-width digits,
// after the name. At the offer the pupil types 是, the yes choice's label.
// The pauses are skipped.
TEST_F(EndToEnd, AnIdeographicSpaceIsABlankAndYesIsTypedAsItIsLabelled) {
  constexpr char kSpace[] = "\xe3\x80\x80";
  Program program(testing_support::with_shim(options(), "TOVAMIR_SHIM_NO_SLEEP", "1"));
  ASSERT_NE(program.wait_for(texts::kChoose), std::string::npos);
  program.type(std::string("1") + kSpace + "\n");
  std::size_t from = 0;
  for (int question = 0; question < 10; ++question) {
    SCOPED_TRACE(testing::Message() << "question " << question);
    const std::size_t line_end = program.wait_for(kQuiz.question_end, from);
    ASSERT_NE(line_end, std::string::npos);
    const auto shown = testing_support::last_question(std::string_view(program.output()).substr(0, line_end));
    ASSERT_TRUE(shown);
    std::string answer = std::to_string(shown->answer());
    if (question % 2 == 1) {
      answer.clear();
      for (const char digit : std::to_string(shown->answer()))
        answer += std::string("\xef\xbc") + char(0x90 + (digit - '0'));
    }
    program.type(answer + kSpace + "\n");
    const std::size_t verdict = program.wait_for("\r\n", line_end);
    ASSERT_NE(verdict, std::string::npos);
    ASSERT_EQ(program.output().substr(line_end, verdict - line_end), kQuiz.right);
    from = verdict;
  }
  ASSERT_NE(program.wait_for(on_terminal(texts::kOffer), from), std::string::npos);
  program.type("是\n");
  ASSERT_NE(program.wait_for(texts::kAskName, from), std::string::npos);
  program.type(std::string("小明") + kSpace + "\n");
  const std::size_t recorded = program.wait_for(texts::kRecorded, from);
  ASSERT_NE(recorded, std::string::npos);
  ASSERT_NE(program.wait_for(texts::kChoose, recorded), std::string::npos);
  program.type(std::string("3") + kSpace + "\n");
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_EQ(read_file(scratch.path() / kBoardFile),
            "100 小明 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ");
}

// A shell or a parent that left standard input non-blocking: the program waits
// for the keys instead of taking "nothing typed yet" for the end of the input.
TEST_F(EndToEnd, WaitsForKeysOnANonBlockingInput) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    Program::Options started = options();
    started.terminal = terminal;
    started.nonblocking_input = true;
    Program program(started);
    const std::size_t menu = program.wait_for(texts::kChoose);
    ASSERT_NE(menu, std::string::npos);
    EXPECT_EQ(program.wait_exit(0.5), -1);
    program.type("4\n3\n");
    EXPECT_NE(program.wait_for(texts::kChoose, menu), std::string::npos);
    EXPECT_EQ(program.wait_exit(), 0);
  }
}

TEST_F(EndToEnd, TheListingCreatesTheFileAndLaterShowsWhatAShorterFileNoLongerReaches) {
  Program program(options());
  ASSERT_NE(program.wait_for(texts::kChoose), std::string::npos);
  program.type("2\n");
  std::size_t listed = program.wait_for(texts::kBack);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_TRUE(program.output().ends_with(kClear + kListing + kDefaultRows + texts::kBack));
  EXPECT_EQ(read_file(scratch.path() / kBoardFile), "");

  write_file(scratch.path() / kBoardFile, "95 Ann 90 Bob 85 Cat 80 Dan ");
  program.type("x 2\n");
  listed = program.wait_for(texts::kBack, listed);
  ASSERT_NE(listed, std::string::npos);
  write_file(scratch.path() / kBoardFile, "99 Eve\n");
  program.type("x 2\n");
  listed = program.wait_for(texts::kBack, listed);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_TRUE(program.output().ends_with(
      kListing +
      "1  Eve            99\r\n2  Bob            90\r\n3  Cat            85\r\n"
      "4  Dan            80\r\n5  xxx            0\r\n6  xxx            0\r\n7  xxx            0\r\n"
      "8  xxx            0\r\n9  xxx            0\r\n10 xxx            0\r\n" +
      texts::kBack));
  program.type("x 3\n");
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_EQ(read_file(scratch.path() / kBoardFile), "99 Eve\n");
}

}  // namespace
