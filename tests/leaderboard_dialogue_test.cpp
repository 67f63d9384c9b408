// Recording a score and listing the board, against real files in a scratch directory.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "leaderboard/leaderboard.h"
#include "support.h"

namespace {

using testing_support::board_string;
using testing_support::entry;
using testing_support::numbered_board;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::ScriptedConsole;
using testing_support::write_file;
using tovamir::Board;
using tovamir::Flow;

constexpr const char* kOffer = "您的分数已上榜，是否记录？\n1.是\n2.否\n";
constexpr const char* kAskName = "请输入您的名称：";
const std::string kDefaults = board_string(tovamir::default_board());

std::string ten_down_from(int top) {
  std::string text;
  for (int p = 0; p < 10; ++p) text += std::to_string(top - 10 * p) + " p" + std::to_string(p + 1) + " ";
  return text;
}

struct LeaderboardTest : testing::Test {
  ScratchDirectory scratch;
};

TEST_F(LeaderboardTest, RecordingInsertsByTheSkewedReading) {
  struct Case {
    const char* label;
    std::optional<std::string> file;  // none: no file at all
    Board start;
    int total;
    std::string answer;
    std::string written;
    std::string screen;
  } const cases[] = {
      {"fresh start takes place 1", std::nullopt, tovamir::default_board(), 86, "1 Lily",
       "86 Lily " + kDefaults.substr(0, kDefaults.size() - 6), std::string(kOffer) + kAskName + "已记录<pause 1000>"},
      {"equal scores stay above", "90 a 86 b 80 c ", tovamir::default_board(), 86, "1 New",
       "90 a 86 b 86 New 80 c " + kDefaults.substr(0, 6 * 6), std::string(kOffer) + kAskName + "已记录<pause 1000>"},
      {"beating only the tenth replaces it", ten_down_from(100), tovamir::default_board(), 15, "1 New",
       ten_down_from(100).substr(0, ten_down_from(100).rfind("10 p10")) + "15 New ",
       std::string(kOffer) + kAskName + "已记录<pause 1000>"},
      {"beating the ninth drops the tenth", ten_down_from(100), tovamir::default_board(), 25, "1 New",
       ten_down_from(100).substr(0, ten_down_from(100).rfind("20 p9")) + "25 New 20 p9 ",
       std::string(kOffer) + kAskName + "已记录<pause 1000>"},
      {"refusal writes the board as read", ten_down_from(100), tovamir::default_board(), 95, "2",
       ten_down_from(100), kOffer},
      {"a word refuses", ten_down_from(100), tovamir::default_board(), 95, "yes", ten_down_from(100), kOffer},
      {"zero against zeros: no offer", std::nullopt, tovamir::default_board(), 0, "", kDefaults, ""},
      {"twelve stored entries: ten written", ten_down_from(120) + "1 x 0 y ", tovamir::default_board(), 0,
       "", ten_down_from(120), ""},
      {"five entries, place 2: the rest keeps the table", "90 a 80 b 70 c 60 d 50 e ", numbered_board(), 85,
       "1 New", "90 a 85 New 80 b 70 c 60 d 50 e 106 old7 107 old8 108 old9 109 old10 ",
       std::string(kOffer) + kAskName + "已记录<pause 1000>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove("ranking.txt");
    if (c.file) write_file("ranking.txt", *c.file);
    Board board = c.start;
    ScriptedConsole console(c.answer);
    EXPECT_EQ(tovamir::recored(console, board, c.total), Flow::go_on);
    EXPECT_EQ(read_file("ranking.txt"), c.written);
    EXPECT_EQ(board_string(board), c.written);
    EXPECT_EQ(console.screen, c.screen);
  }
}

TEST_F(LeaderboardTest, ANameKeepsItsFirstWordWithinFifteenBytes) {
  struct Case {
    const char* typed;
    const char* name;
    const char* left;  // the next word the console still holds
  } const cases[] = {
      {"1 Li Ming", "Li", "Ming"},
      {"1 ABCDEFGHIJKLMNOPQRS next", "ABCDEFGHIJKLMNO", "next"},
      {"1 李小明李小明 next", "李小明李小", "next"},
      {"1\n\n  Lily\n", "Lily", "<end>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove("ranking.txt");
    Board board = tovamir::default_board();
    ScriptedConsole console(c.typed);
    EXPECT_EQ(tovamir::recored(console, board, 50), Flow::go_on);
    EXPECT_STREQ(board[0].name, c.name);
    EXPECT_EQ(console.next_word(), c.left);
  }
}

TEST_F(LeaderboardTest, EndOfInputAtTheOfferOrTheNameLeavesTheFileAsItWas) {
  for (const char* typed : {"", "1", "1  \n"}) {
    SCOPED_TRACE(typed);
    write_file("ranking.txt", "5 a 4 b");
    Board board = tovamir::default_board();
    ScriptedConsole console(typed);
    EXPECT_EQ(tovamir::recored(console, board, 50), Flow::input_ended);
    EXPECT_EQ(read_file("ranking.txt"), "5 a 4 b");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"ranking.txt"});
  }
}

TEST_F(LeaderboardTest, AFailedWriteSaysSoAndKeepsWhatWasThere) {
  std::filesystem::create_directory("ranking.txt");
  write_file("ranking.txt/inside", "kept");
  Board board = tovamir::default_board();
  ScriptedConsole console("1 Lily");
  EXPECT_EQ(tovamir::recored(console, board, 70), Flow::go_on);
  EXPECT_TRUE(console.screen.ends_with(std::string(kAskName) + "记录失败<pause 1000>"));
  EXPECT_EQ(read_file("ranking.txt/inside"), "kept");
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"ranking.txt"});
  // Nor does the listing show it.
  EXPECT_STREQ(board[0].name, "xxx");
}

TEST_F(LeaderboardTest, ReplacingKeepsPermissionsAndLeavesNoTemporaryFile) {
  write_file("ranking.txt", "5 a ");
  ::chmod("ranking.txt", 0640);
  Board board = tovamir::default_board();
  ScriptedConsole console("1 Lily");
  EXPECT_EQ(tovamir::recored(console, board, 70), Flow::go_on);
  EXPECT_TRUE(console.screen.ends_with("已记录<pause 1000>"));
  struct stat status {};
  ASSERT_EQ(::stat("ranking.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"ranking.txt"});
}

TEST_F(LeaderboardTest, RecordingThroughASymbolicLinkUpdatesItsTarget) {
  std::filesystem::create_directory("shared");
  write_file("shared/board.txt", "5 a ");
  std::filesystem::create_symlink("shared/board.txt", "ranking.txt");
  Board board = tovamir::default_board();
  ScriptedConsole console("1 Lily");
  EXPECT_EQ(tovamir::recored(console, board, 70), Flow::go_on);
  EXPECT_TRUE(std::filesystem::is_symlink("ranking.txt"));
  EXPECT_EQ(read_file("shared/board.txt").substr(0, 16), "70 Lily 5 a 0 xx");
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"ranking.txt", "shared"}));
}

TEST_F(LeaderboardTest, ADanglingLinkIsNeitherCreatedNorReplaced) {
  std::filesystem::create_symlink("nowhere.txt", "ranking.txt");
  Board board = tovamir::default_board();
  ScriptedConsole console("1 Lily");
  EXPECT_EQ(tovamir::recored(console, board, 70), Flow::go_on);
  EXPECT_TRUE(console.screen.ends_with("记录失败<pause 1000>"));
  EXPECT_FALSE(std::filesystem::exists("nowhere.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink("ranking.txt"));
}


TEST_F(LeaderboardTest, TheListingCreatesAMissingFileAndShowsTheDefaults) {
  Board board = tovamir::default_board();
  ScriptedConsole console("x");
  EXPECT_EQ(tovamir::ranking(console, board), Flow::go_on);
  EXPECT_EQ(console.screen,
            "<clear>排行榜：\n"
            "1  xxx            0\n2  xxx            0\n3  xxx            0\n"
            "4  xxx            0\n5  xxx            0\n6  xxx            0\n"
            "7  xxx            0\n8  xxx            0\n9  xxx            0\n"
            "10 xxx            0\n输入任意字返回");
  EXPECT_EQ(read_file("ranking.txt"), "");
}

TEST_F(LeaderboardTest, AShorterFileLeavesTheEarlierEntriesShowing) {
  Board board = tovamir::default_board();
  write_file("ranking.txt", ten_down_from(100));
  ScriptedConsole console("x y");
  EXPECT_EQ(tovamir::ranking(console, board), Flow::go_on);
  write_file("ranking.txt", "7 Lily\r\n6 李小明\r\n");
  EXPECT_EQ(tovamir::ranking(console, board), Flow::go_on);
  EXPECT_TRUE(console.screen.ends_with(
      "<clear>排行榜：\n1  Lily           7\n2  李小明         6\n3  p3             80\n"
      "4  p4             70\n5  p5             60\n6  p6             50\n7  p7             40\n"
      "8  p8             30\n9  p9             20\n10 p10            10\n输入任意字返回"))
      << console.screen;
  EXPECT_EQ(read_file("ranking.txt"), "7 Lily\r\n6 李小明\r\n");
}

TEST_F(LeaderboardTest, TheListingWaitsForAWordAndShowsNoStoredControls) {
  write_file("ranking.txt", "9 \x1b]0;owned\x07 8 \x1b[2J");
  Board board = tovamir::default_board();
  ScriptedConsole console("\n\n   \n" + std::string(1 << 20, 'k') + " next");
  EXPECT_EQ(tovamir::ranking(console, board), Flow::go_on);
  EXPECT_EQ(console.screen.find('\x1b'), std::string::npos);
  EXPECT_NE(console.screen.find("1  ?]0;owned?     9\n2  ?[2J           8\n"), std::string::npos);
  EXPECT_EQ(console.next_word(), "next");

  ScriptedConsole ended("\n\n");
  EXPECT_EQ(tovamir::ranking(ended, board), Flow::input_ended);
}

}  // namespace
