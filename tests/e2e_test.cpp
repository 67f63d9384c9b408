// The real program in a pseudo-terminal: what the pupil sees, with real pauses.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "program.h"
#include "support.h"

namespace {

using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::write_file;
using std::chrono::milliseconds;

// The alternate screen, entered once before the first clear and left at the end.
const std::string kEnter = "\033[?1049h";
const std::string kLeave = "\033[0m\033[?1049l";
const std::string kClear = "\033[H\033[2J";
const std::string kColour = "\033[30;107m\033[2J";
const std::string kMenuText =
    "\t\t\t\t****Tovamir****\t\t\t\t\r\n"
    "\t\t\t\t1.开始测验\r\n\t\t\t\t2.排行榜\r\n\t\t\t\t3.退出\r\n\t\t\t\t请选择：";
const std::string kDefaultRows =
    "1  xxx            0\r\n2  xxx            0\r\n3  xxx            0\r\n"
    "4  xxx            0\r\n5  xxx            0\r\n6  xxx            0\r\n"
    "7  xxx            0\r\n8  xxx            0\r\n9  xxx            0\r\n"
    "10 xxx            0\r\n";

struct EndToEnd : testing::Test {
  ScratchDirectory scratch;
  Program::Options options() const {
    Program::Options made;
    made.directory = scratch.path().string();
    return made;
  }
};

// A pause is never shorter than asked: what follows it arrives at least that
// long after the keys that led to it were typed. Its upper bound is generous,
// as output may arrive here late on a busy machine; the benchmarks measure
// pauses exactly.
void expect_pause(const Program& program, Program::Clock::time_point typed, std::size_t verdict,
                  std::size_t after, milliseconds asked) {
  const auto since_typed = std::chrono::duration_cast<milliseconds>(program.arrival(after) - typed);
  const auto since_verdict =
      std::chrono::duration_cast<milliseconds>(program.arrival(after) - program.arrival(verdict));
  EXPECT_GE(since_typed, asked);
  EXPECT_LT(since_verdict, asked + milliseconds(1000));
}

// Answers the ten questions from the screen: right, except those in `missed`,
// which are missed three times. Checks each pause; returns where the grade ends.
std::size_t answer_quiz(Program& program, std::size_t from, std::initializer_list<int> missed,
                        Program::Clock::time_point* last_typed = nullptr) {
  for (int question = 0; question < 10; ++question) {
    const std::size_t line_end = program.wait_for(" = \r\n", from);
    EXPECT_NE(line_end, std::string::npos) << "question " << question;
    if (line_end == std::string::npos) return line_end;
    const int expected = testing_support::question_answer(program.output(), line_end);
    const bool miss = std::find(missed.begin(), missed.end(), question) != missed.end();
    const auto typed = Program::Clock::now();
    if (last_typed != nullptr) *last_typed = typed;
    if (miss) {
      program.type("-1\n-2 -3\n");
      from = program.wait_for("自动进入下一题...", line_end);
    } else {
      program.type(std::to_string(expected) + "\n");
      from = program.wait_for("回答正确\r\n", line_end);
    }
    EXPECT_NE(from, std::string::npos);
    const std::size_t next = question < 9 ? program.wait_for(kClear, from, 5)
                                          : program.wait_for("您已完成所有十道题目", from, 5);
    SCOPED_TRACE(testing::Message() << "question " << question);
    expect_pause(program, typed, from - 1, next - 1, milliseconds(miss ? 2000 : 1000));
    from = next;
  }
  return program.wait_for("\r\n", program.wait_for("\r\n", from));
}

// Command-line arguments change nothing.
TEST_F(EndToEnd, DrawsTheMenuAndQuitsWithStatusZero) {
  for (const bool with_arguments : {false, true}) {
    SCOPED_TRACE(with_arguments ? "with arguments" : "without arguments");
    Program::Options started = options();
    if (with_arguments) started.command = {testing_support::program_path(), "--help", "2", "ranking.txt"};
    Program program(started);
    const std::size_t menu = program.wait_for("请选择：");
    ASSERT_NE(menu, std::string::npos);
    EXPECT_EQ(program.output(), kEnter + kClear + kColour + kMenuText);
    program.type("3\n");
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(program.output().substr(menu), kLeave);
    EXPECT_TRUE(scratch.names().empty());
  }
}

TEST_F(EndToEnd, EndOfInputLeavesTheAlternateScreenWithNothingAfter) {
  Program program(options());
  ASSERT_NE(program.wait_for("请选择："), std::string::npos);
  program.type("4\n");
  const std::size_t second = program.wait_for("请选择：", program.wait_for(kClear, kEnter.size() + 1));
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
    std::string menu = "\t\t\t\t****Tovamir****\t\t\t\t\n"
                       "\t\t\t\t1.开始测验\n\t\t\t\t2.排行榜\n\t\t\t\t3.退出\n\t\t\t\t请选择：";
    for (std::size_t at = menu.find('\n'); at != std::string::npos; at = menu.find('\n', at + c.newline.size()))
      menu.replace(at, 1, c.newline);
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
  EXPECT_NE(program.output().find("请选择：\n"), std::string::npos);
  program.type("-1 -1 -1\n");
  const std::size_t revealed = program.wait_for("自动进入下一题...", first);
  ASSERT_NE(revealed, std::string::npos);
  const std::size_t second = program.wait_for(" = \n", revealed, 5);
  ASSERT_NE(second, std::string::npos);
  // The reveal's line is ended, and the next question starts a line of its own.
  const std::string between = program.output().substr(revealed, second - revealed);
  EXPECT_TRUE(std::regex_match(between, std::regex("\n[0-9]+ [-+] [0-9]+ = \n"))) << between;
}

TEST_F(EndToEnd, AWholeQuizIsRecordedAndListed) {
  Program program(options());
  ASSERT_NE(program.wait_for("请选择："), std::string::npos);
  program.type("1\n");
  Program::Clock::time_point last_answer;
  const std::size_t graded = answer_quiz(program, 0, {9}, &last_answer);
  ASSERT_NE(graded, std::string::npos);
  EXPECT_TRUE(program.output().substr(0, graded).ends_with("题...您已完成所有十道题目\r\n您的水平：SMART\r\n"));

  const std::size_t offer = program.wait_for("1.是\r\n2.否\r\n", graded, 5);
  ASSERT_NE(offer, std::string::npos);
  // The grade stands for 2000 ms, after the 2000 ms that followed the last miss.
  expect_pause(program, last_answer + milliseconds(2000), graded - 1, offer - 1, milliseconds(2000));
  program.type("1\n");
  ASSERT_NE(program.wait_for("请输入您的名称：", offer), std::string::npos);
  const auto named = Program::Clock::now();
  program.type("Lily\n");
  const std::size_t recorded = program.wait_for("已记录", offer);
  ASSERT_NE(recorded, std::string::npos);
  const std::size_t menu = program.wait_for(kClear, recorded, 5);
  expect_pause(program, named, recorded - 1, menu - 1, milliseconds(1000));
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"),
            "90 Lily 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ");

  ASSERT_NE(program.wait_for("请选择：", menu), std::string::npos);
  program.type("2\n");
  const std::size_t listed = program.wait_for("输入任意字返回", menu);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_NE(program.output().find(kClear + "排行榜：\r\n1  Lily           90\r\n2  xxx            0\r\n", menu),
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
  EXPECT_TRUE(all.ends_with("请选择：" + kLeave));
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
  const std::size_t menu = program.wait_for("请选择：");
  ASSERT_NE(menu, std::string::npos);
  program.type(full_width(2) + "\n");
  const std::size_t listed = program.wait_for("输入任意字返回", menu);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_TRUE(program.output().substr(menu, listed - menu).starts_with(kClear + "排行榜：\r\n" + kDefaultRows));
  program.type("x\n" + full_width(1) + "\n");
  const std::size_t line_end = program.wait_for(" = \r\n", listed);
  ASSERT_NE(line_end, std::string::npos);
  const int expected = testing_support::question_answer(program.output(), line_end);
  ASSERT_GE(expected, 0);
  program.type(full_width(expected) + "\n");
  const std::size_t verdict = program.wait_for("\r\n", line_end);
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_EQ(program.output().substr(line_end, verdict - line_end), "回答正确\r\n");
  program.type("\x04");
  EXPECT_EQ(program.wait_exit(), 0);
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
    const std::size_t menu = program.wait_for("请选择：");
    ASSERT_NE(menu, std::string::npos);
    EXPECT_EQ(program.wait_exit(0.5), -1);
    program.type("4\n3\n");
    EXPECT_NE(program.wait_for("请选择：", menu), std::string::npos);
    EXPECT_EQ(program.wait_exit(), 0);
  }
}

TEST_F(EndToEnd, TheListingCreatesTheFileAndLaterShowsWhatAShorterFileNoLongerReaches) {
  Program program(options());
  ASSERT_NE(program.wait_for("请选择："), std::string::npos);
  program.type("2\n");
  std::size_t listed = program.wait_for("输入任意字返回");
  ASSERT_NE(listed, std::string::npos);
  EXPECT_TRUE(program.output().ends_with(kClear + "排行榜：\r\n" + kDefaultRows + "输入任意字返回"));
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"), "");

  write_file(scratch.path() / "ranking.txt", "95 Ann 90 Bob 85 Cat 80 Dan ");
  program.type("x 2\n");
  listed = program.wait_for("输入任意字返回", listed);
  ASSERT_NE(listed, std::string::npos);
  write_file(scratch.path() / "ranking.txt", "99 Eve\n");
  program.type("x 2\n");
  listed = program.wait_for("输入任意字返回", listed);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_TRUE(program.output().ends_with(
      "排行榜：\r\n1  Eve            99\r\n2  Bob            90\r\n3  Cat            85\r\n"
      "4  Dan            80\r\n5  xxx            0\r\n6  xxx            0\r\n7  xxx            0\r\n"
      "8  xxx            0\r\n9  xxx            0\r\n10 xxx            0\r\n输入任意字返回"));
  program.type("x 3\n");
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"), "99 Eve\n");
}

// A pupil who may not read the file, or may not write beside it: the board stays.
struct Permissions {
  const char* label;
  mode_t file_mode;
  mode_t directory_mode;
  const char* first_row;
};

void PrintTo(const Permissions& permissions, std::ostream* out) { *out << permissions.label; }

struct EndToEndPermissions : EndToEnd, testing::WithParamInterface<Permissions> {};

TEST_P(EndToEndPermissions, KeepTheBoardAndSayTheRecordingFailed) {
  const Permissions& c = GetParam();
  const auto directory = scratch.path() / "class";
  std::filesystem::create_directory(directory);
  const auto file = directory / "ranking.txt";
  const std::string stored = "95 Ann 90 Bob ";
  write_file(file, stored);
  ::chmod(file.c_str(), c.file_mode);
  ::chmod(directory.c_str(), c.directory_mode);
  ::chmod(scratch.path().c_str(), 0755);

  Program::Options pupil = options();
  pupil.directory = directory.string();
  pupil.unprivileged = true;
  Program program(pupil);
  ASSERT_NE(program.wait_for("请选择："), std::string::npos);
  program.type("2\n");
  ASSERT_NE(program.wait_for("输入任意字返回"), std::string::npos);
  EXPECT_NE(program.output().find(std::string("排行榜：\r\n") + c.first_row), std::string::npos);
  program.type("x\n1\n");
  const std::size_t graded = answer_quiz(program, 0, {});
  ASSERT_NE(program.wait_for("2.否\r\n", graded), std::string::npos);
  program.type("1\nZoe\n");
  EXPECT_NE(program.wait_for("记录失败", graded), std::string::npos);
  EXPECT_EQ(program.output().find("已记录"), std::string::npos);
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(), 0);

  ::chmod(directory.c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(read_file(file), stored);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pupil, EndToEndPermissions,
    testing::Values(Permissions{"UnreadableFile", 0000, 0777, "1  xxx            0\r\n"},
                    Permissions{"ReadOnlyDirectory", 0644, 0555, "1  Ann            95\r\n"}),
    [](const testing::TestParamInfo<Permissions>& info) { return std::string(info.param.label); });

}  // namespace
