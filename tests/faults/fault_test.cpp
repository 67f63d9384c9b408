// Faults the program must survive without losing a board: killed at random
// moments, two pupils at once, a full disk, odd things named ranking.txt, the
// terminal closing, and input of every size. The real program runs with a
// preloaded shim that skips its pauses, so each session takes milliseconds.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "board_format.h"
#include "program.h"
#include "support.h"

namespace {

using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::write_file;

// Ten entries a total of 0 beats from the first place on, one per line.
const std::string kOld = "-1 a\n-2 b\n-3 c\n-4 d\n-5 e\n-6 f\n-7 g\n-8 h\n-9 i\n-10 j\n";
std::string board_after(const std::string& names) {  // names recorded at 0, newest last
  std::string text;
  int kept = 10;
  for (char name : names) {
    text += std::string("0 ") + name + name + name + " ";
    --kept;
  }
  for (int i = 1; i <= kept; ++i) text += "-" + std::to_string(i) + " " + char('a' + i - 1) + " ";
  return text;
}
// A quiz missed throughout (total 0), the place accepted under `name`, then quit.
std::string session(char name) {
  std::string typed = "1\n";
  for (int i = 0; i < 30; ++i) typed += "-1\n";
  return typed + "1\n" + std::string(3, name) + "\n3\n";
}

struct Faults : testing::Test {
  ScratchDirectory scratch;
  Program::Options options(bool full_disk = false) const {
    Program::Options made;
    made.directory = scratch.path().string();
    made.terminal = false;
    // A sanitized program accepts the shim loaded ahead of its runtime.
    made.environment = {{"LD_PRELOAD", TOVAMIR_SHIM},
                        {"TOVAMIR_SHIM_NO_SLEEP", "1"},
                        {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    if (full_disk) made.environment.emplace_back("TOVAMIR_SHIM_ENOSPC", "1");
    return made;
  }
  std::filesystem::path board() const { return scratch.path() / "ranking.txt"; }
  // Whatever is there besides the board (temporary files left behind).
  std::size_t strays() const { return scratch.names().size() - (std::filesystem::exists(board()) ? 1 : 0); }
};

TEST_F(Faults, TheSessionRecordsAsExpected) {
  write_file(board(), kOld);
  Program program(options());
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find("已记录"), std::string::npos);
  EXPECT_EQ(read_file(board()), board_after("Z"));
  EXPECT_EQ(strays(), 0u);
}

TEST_F(Faults, KilledAtRandomMomentsTheBoardIsOldOrNewNeverPart) {
  const std::string fresh = board_after("Z");
  // How long a whole session takes here, to spread the kills over it.
  auto started = std::chrono::steady_clock::now();
  {
    write_file(board(), kOld);
    Program program(options());
    program.type(session('Z'));
    ASSERT_EQ(program.wait_exit(), 0);
  }
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> moment(0, span.count() * 3 / 2);
  int old_kept = 0, new_whole = 0, strays_left = 0;
  const int runs = 300;
  for (int run = 0; run < runs; ++run) {
    write_file(board(), kOld);
    {
      Program program(options());
      program.type(session('Z'));
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      kill(program.pid(), SIGKILL);
      program.wait_exit();
    }
    const std::string left = read_file(board());
    ASSERT_TRUE(left == kOld || left == fresh) << "run " << run << ": " << left;
    (left == kOld ? old_kept : new_whole) += 1;
    // A kill between creating the temporary file and renaming it leaves that file; only SIGKILL can.
    for (const std::string& name : scratch.names())
      if (name != "ranking.txt") {
        ++strays_left;
        std::filesystem::remove(scratch.path() / name);
      }
  }
  std::printf("figure: %d SIGKILLs: %d left the old board, %d the new one, 0 partial; "
              "%d left a temporary file\n",
              runs, old_kept, new_whole, strays_left);
}

TEST_F(Faults, TwoPupilsAtOnceLeaveOneWholeBoard) {
  const std::set<std::string> outcomes = {board_after("A"), board_after("B"), board_after("AB"),
                                          board_after("BA")};
  std::set<std::string> seen;
  const int runs = 100;
  for (int run = 0; run < runs; ++run) {
    write_file(board(), kOld);
    {
      Program first(options());
      Program second(options());
      first.type(session('A'));
      second.type(session('B'));
      EXPECT_EQ(first.wait_exit(), 0);
      EXPECT_EQ(second.wait_exit(), 0);
    }
    const std::string left = read_file(board());
    ASSERT_TRUE(testing_support::is_ten_entries(left)) << "run " << run << ": " << left;
    ASSERT_TRUE(outcomes.count(left) == 1) << "run " << run << ": " << left;
    EXPECT_EQ(strays(), 0u);
    seen.insert(left);
  }
  std::printf("figure: %d races of two pupils: %zu different whole boards, 0 broken\n", runs, seen.size());
}

TEST_F(Faults, AFullDiskSaysTheRecordingFailedAndKeepsTheOldBoard) {
  write_file(board(), kOld);
  Program program(options(true));
  program.type(session('Z'));
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find("请输入您的名称：记录失败"), std::string::npos);
  EXPECT_EQ(program.output().find("已记录"), std::string::npos);
  EXPECT_EQ(read_file(board()), kOld);
  EXPECT_EQ(strays(), 0u);
}

TEST_F(Faults, OddThingsNamedRankingTxtAreLeftAlone) {
  struct Case {
    const char* label;
    void (*make)(const std::filesystem::path& board);
  } const cases[] = {
      {"directory",
       [](const std::filesystem::path& board) {
         std::filesystem::create_directory(board);
         write_file(board / "inside", "kept");
       }},
      {"dangling link",
       [](const std::filesystem::path& board) { std::filesystem::create_symlink("elsewhere.txt", board); }},
      {"fifo", [](const std::filesystem::path& board) { ::mkfifo(board.c_str(), 0644); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(board());
    c.make(board());
    const auto before = std::filesystem::symlink_status(board()).type();
    Program program(options());
    program.type("2\nx\n1\n");
    ASSERT_NE(testing_support::answer_all_right(program, " = \n", "回答正确\n"), std::string::npos);
    program.type("1\nZed\n3\n");
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_NE(program.output().find("1  xxx            0\n"), std::string::npos);
    EXPECT_NE(program.output().find("记录失败"), std::string::npos);
    EXPECT_EQ(std::filesystem::symlink_status(board()).type(), before);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "elsewhere.txt"));
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"ranking.txt"});
  }
}

TEST_F(Faults, TheTerminalClosingMidQuizLosesNothing) {
  write_file(board(), kOld);
  Program::Options on_terminal = options();
  on_terminal.terminal = true;
  on_terminal.environment.clear();  // real pauses: the pupil is mid-question
  Program program(on_terminal);
  ASSERT_NE(program.wait_for("请选择："), std::string::npos);
  program.type("1\n");
  const std::size_t question = program.wait_for(" = \r\n");
  ASSERT_NE(question, std::string::npos);
  program.type(std::to_string(testing_support::question_answer(program.output(), question)) + "\n");
  ASSERT_NE(program.wait_for("回答正确", question), std::string::npos);
  program.close_input();
  const int status = program.wait_exit(5);
  EXPECT_TRUE(status == 0 || status == 128 + SIGHUP) << status;
  EXPECT_EQ(read_file(board()), kOld);
  EXPECT_EQ(strays(), 0u);
}

// Far below the 64 MiB words typed; a sanitizer's shadow memory needs more room.
#ifdef TOVAMIR_SANITIZED
constexpr long kMemoryBoundKib = 48 * 1024;
#else
constexpr long kMemoryBoundKib = 16 * 1024;
#endif

// Whatever a pupil types: huge words at every kind of prompt, NUL bytes,
// invalid UTF-8, escape sequences, a flood of typed-ahead answers.
TEST_F(Faults, AnyInputKeepsMemorySmallAndTheDialogueRight) {
  const std::string huge(64 << 20, '7');
  const std::string misses = [] {
    std::string typed;
    for (int i = 0; i < 29; ++i) typed += "-1\n";
    return typed;
  }();
  struct Case {
    const char* label;
    std::string typed;      // everything but the final "3"
    std::string expected;   // a text the dialogue must show
    std::string stored;     // the board afterwards, or "" for the old one
  } const cases[] = {
      {"huge word at the menu", huge + "\n", "请选择：\n\t\t\t\t****Tovamir****", ""},
      {"huge word as an answer", "1\n" + huge + "\n" + misses + "2\n", "回答错误，请重新回答\n", ""},
      {"huge word at the offer", "1\n" + misses + "-1\n" + huge + "\n", "2.否\n\t\t\t\t****", ""},
      {"huge word as a name", "1\n" + misses + "-1\n1\n" + std::string(64 << 20, 'n') + "\n",
       "已记录", "0 nnnnnnnnnnnnnnn -1 a"},
      {"huge word at the listing", "2\n" + huge + "\n", "输入任意字返回\n\t\t\t\t****", ""},
      {"NUL, invalid UTF-8 and escapes in a name",
       "1\n" + misses + "-1\n1\n" + std::string("\x1b[2J\x07\xff\0", 7) + "\n2\nx\n",
       "1  ?[2J?\xff?", "0 \x1b[2J\x07\xff? -1 a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(board(), kOld);
    Program program(options());
    program.type(c.typed);
    ASSERT_TRUE(program.wait_idle(30));
    const long peak = program.peak_memory_kib();
    program.type("3\n");
    EXPECT_EQ(program.wait_exit(20), 0);
    EXPECT_NE(program.output().find(c.expected), std::string::npos);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kMemoryBoundKib) << "KiB";
    const std::string left = read_file(board());
    if (c.stored.empty()) {
      EXPECT_TRUE(left == kOld || left == board_after("")) << left;
    } else {
      EXPECT_EQ(left.substr(0, c.stored.size()), c.stored);
    }
    std::printf("figure: %s: peak memory %ld KiB\n", c.label, peak);
  }
}

}  // namespace
