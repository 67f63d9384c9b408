// The Windows console build under Wine: GBK texts, CR LF line ends from the
// text-mode console, the same file format, and the board's store: copies at
// once, a read-only board, a byte-order mark.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program.h"
#include "support.h"

namespace {

using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::write_file;

// The texts as the Windows build writes them: GBK, each line feed as CR LF.
const std::string kMenu =
    "\t\t\t\t****Tovamir****\t\t\t\t\r\n"
    "\t\t\t\t1.\xbf\xaa\xca\xbc\xb2\xe2\xd1\xe9\r\n"          // 1.开始测验
    "\t\t\t\t2.\xc5\xc5\xd0\xd0\xb0\xf1\r\n"                  // 2.排行榜
    "\t\t\t\t3.\xcd\xcb\xb3\xf6\r\n"                          // 3.退出
    "\t\t\t\t\xc7\xeb\xd1\xa1\xd4\xf1\xa3\xba";               // 请选择：
const std::string kRight = "\xbb\xd8\xb4\xf0\xd5\xfd\xc8\xb7\r\n";  // 回答正确
const std::string kDone = "\xc4\xfa\xd2\xd1\xcd\xea\xb3\xc9\xcb\xf9\xd3\xd0\xca\xae\xb5\xc0\xcc\xe2\xc4\xbf\r\n";
const std::string kSmart = "\xc4\xfa\xb5\xc4\xcb\xae\xc6\xbd\xa3\xbaSMART\r\n";  // 您的水平：SMART
const std::string kOffer =
    "\xc4\xfa\xb5\xc4\xb7\xd6\xca\xfd\xd2\xd1\xc9\xcf\xb0\xf1\xa3\xac\xca\xc7\xb7\xf1\xbc\xc7\xc2\xbc\xa3\xbf\r\n"
    "1.\xca\xc7\r\n2.\xb7\xf1\r\n";
const std::string kAskName = "\xc7\xeb\xca\xe4\xc8\xeb\xc4\xfa\xb5\xc4\xc3\xfb\xb3\xc6\xa3\xba";
const std::string kRecorded = "\xd2\xd1\xbc\xc7\xc2\xbc";                                    // 已记录
const std::string kNotRecorded = "\xbc\xc7\xc2\xbc\xca\xa7\xb0\xdc";                         // 记录失败
const std::string kListing = "\xc5\xc5\xd0\xd0\xb0\xf1\xa3\xba\r\n";                        // 排行榜：
const std::string kBack = "\xca\xe4\xc8\xeb\xc8\xce\xd2\xe2\xd7\xd6\xb7\xb5\xbb\xd8";      // 输入任意字返回
// 李小明李小明李小: sixteen bytes, of which seven whole characters fit.
const std::string kLongName = "\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1";
const std::string kKeptName = kLongName.substr(0, 14);

// `count` default entries, as they fill a board's lower places.
std::string defaults(int count) {
  std::string entries;
  for (int entry = 0; entry < count; ++entry) entries += "0 xxx ";
  return entries;
}

struct Windows : testing::Test {
  ScratchDirectory scratch;
  Program::Options options() const {
    Program::Options made;
    made.directory = scratch.path().string();
    made.terminal = false;
    made.command = {"wine", TOVAMIR_WINDOWS_PROGRAM};
    made.environment = {{"WINEPREFIX", TOVAMIR_WINE_PREFIX}, {"WINEDEBUG", "-all"}};
    return made;
  }
};

// Starts a quiz from the menu and answers all ten questions right; returns
// the offset just past the offer of a place, or npos if it did not come.
std::size_t to_the_offer(Program& program) {
  if (program.wait_for(kMenu, 0, 60) == std::string::npos) return std::string::npos;
  program.type("1\n");
  const std::size_t from = testing_support::answer_all_right(program, " = \r\n", kRight, 20);
  if (from == std::string::npos) return from;
  return program.wait_for(kDone + kSmart + kOffer, from, 20);
}

// What the program says after the name prompt that follows `from`, up to the
// menu it goes back to: the clear ends that line.
std::string after_the_name(Program& program, std::size_t from) {
  const std::size_t asked = program.wait_for(kAskName, from, 20);
  if (asked == std::string::npos) return "<no name prompt>";
  const std::size_t menu = program.wait_for(kMenu, asked, 20);
  if (menu == std::string::npos) return program.output().substr(asked) + "<no menu>";
  return program.output().substr(asked, menu - kMenu.size() - asked);
}

TEST_F(Windows, DrawsTheMenuInGbkAndQuits) {
  Program program(options());
  program.type("4\n3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  // The clear before the second menu ends the prompt's line.
  EXPECT_EQ(program.output(), kMenu + "\r\n" + kMenu);
  EXPECT_TRUE(scratch.names().empty());
}

TEST_F(Windows, AQuizIsRecordedUnderAGbkNameAndListed) {
  Program program(options());
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\n" + kLongName + "\n");
  EXPECT_EQ(after_the_name(program, from), kRecorded + "\r\n");
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"), "100 " + kKeptName + " " + defaults(9));

  program.type("2\n");
  const std::size_t listed = program.wait_for(kBack, from, 20);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_NE(program.output().find(kListing + "1  " + kKeptName + " 100\r\n2  xxx            0\r\n"),
            std::string::npos);
  program.type("x\n3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
}

TEST_F(Windows, TheListingReadsTheSameFileFormat) {
  write_file(scratch.path() / "ranking.txt", "95 \xc0\xee\xd0\xa1\xc3\xf7\r\n90 Bob\r\n");
  Program program(options());
  program.type("2\nx\n3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_NE(program.output().find(kListing + "1  \xc0\xee\xd0\xa1\xc3\xf7         95\r\n"
                                             "2  Bob            90\r\n3  xxx            0\r\n"),
            std::string::npos);
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"), "95 \xc0\xee\xd0\xa1\xc3\xf7\r\n90 Bob\r\n");
}

// One copy waits at its name prompt while another records: neither holds the
// board open while its pupil types, so both records are kept, each where the
// board stood when it was written.
TEST_F(Windows, TwoCopiesRecordWhileOneWaitsAtItsName) {
  const auto board = scratch.path() / "ranking.txt";
  write_file(board, "95 Ann 90 Bob ");
  Program first(options());
  Program second(options());
  const std::size_t first_offer = to_the_offer(first);
  ASSERT_NE(first_offer, std::string::npos);
  first.type("1\n");
  ASSERT_NE(first.wait_for(kAskName, first_offer, 20), std::string::npos);

  const std::size_t second_offer = to_the_offer(second);
  ASSERT_NE(second_offer, std::string::npos);
  second.type("1\nZoe\n");
  EXPECT_EQ(after_the_name(second, second_offer), kRecorded + "\r\n");
  first.type("Yan\n");
  EXPECT_EQ(after_the_name(first, first_offer), kRecorded + "\r\n");

  first.type("3\n");
  second.type("3\n");
  EXPECT_EQ(first.wait_exit(60), 0);
  EXPECT_EQ(second.wait_exit(60), 0);
  // The same total goes below the one recorded before it.
  EXPECT_EQ(read_file(board), "100 Zoe 100 Yan 95 Ann 90 Bob " + defaults(6));
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"ranking.txt"});
}

// A read-only board (attrib +r; Wine shows a file without write permission
// so) is one that fopen(path, "w") refuses: it is left as it is, even to a
// program that the permissions do not stop, and the pupil is told.
TEST_F(Windows, AReadOnlyBoardIsKeptAndTheRecordingFails) {
  const auto board = scratch.path() / "ranking.txt";
  const std::string stored = "95 Ann 90 Bob ";
  write_file(board, stored);
  ASSERT_EQ(::chmod(board.c_str(), 0444), 0);
  Program program(options());
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\nZoe\n");
  EXPECT_EQ(after_the_name(program, from), kNotRecorded + "\r\n");
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), stored);
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"ranking.txt"});
}

// The byte-order mark that Notepad puts before the text is no entry of the
// board: the entries behind it are read, and kept below the new one.
TEST_F(Windows, ABoardWithAByteOrderMarkKeepsItsEntries) {
  const auto board = scratch.path() / "ranking.txt";
  write_file(board, "\xef\xbb\xbf" "95 Ann 90 Bob ");
  Program program(options());
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\nZoe\n");
  EXPECT_EQ(after_the_name(program, from), kRecorded + "\r\n");
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(read_file(board), "100 Zoe 95 Ann 90 Bob " + defaults(7));
}

// The board that TOVAMIR_BOARD names, which the Windows program reads as
// UTF-16 whatever the system's code page: here from home\, into a folder with
// a Chinese name. A folder that does not exist is never made, and a name that
// GBK cannot spell (cläss) is refused, never taken for a look-alike (class).
struct NamedBoard {
  const char* label;
  const char* value;  // TOVAMIR_BOARD in UTF-8, "@" standing for the scratch folder as Z:
  const char* board;  // the file under the scratch folder then recorded into, or "" for none
  bool stored;        // whether it held a board before
};
const NamedBoard kNamedBoards[] = {
    {"RelativeIntoAChineseFolder", "..\\\xe7\x8f\xad\xe7\xba\xa7\\ranking.txt", "\xe7\x8f\xad\xe7\xba\xa7/ranking.txt", true},
    {"AbsoluteWithSlashes", "@/\xe7\x8f\xad\xe7\xba\xa7/ranking.txt", "\xe7\x8f\xad\xe7\xba\xa7/ranking.txt", true},
    {"MissingBoardInAnotherFolder", "..\\class\\new.txt", "class/new.txt", false},
    {"FolderThatDoesNotExist", "..\\nowhere\\ranking.txt", "", false},
    {"NameGbkCannotSpell", "..\\cl\xc3\xa4ss\\ranking.txt", "", false},
    {"Empty", "", "home/ranking.txt", false},
};

void PrintTo(const NamedBoard& named, std::ostream* out) { *out << named.label; }

struct BoardNamedByTheVariable : Windows, testing::WithParamInterface<NamedBoard> {};

TEST_P(BoardNamedByTheVariable, IsTheOnlyBoardListedAndRecorded) {
  const NamedBoard& c = GetParam();
  const std::string stored = "95 Ann 90 Bob ";
  for (const char* folder : {"home", "class", "cl\xc3\xa4ss", "\xe7\x8f\xad\xe7\xba\xa7"})
    std::filesystem::create_directory(scratch.path() / folder);
  for (const char* board : {"class/ranking.txt", "cl\xc3\xa4ss/ranking.txt", "\xe7\x8f\xad\xe7\xba\xa7/ranking.txt"})
    write_file(scratch.path() / board, stored);
  std::string value = c.value;
  if (value.starts_with("@")) value.replace(0, 1, "Z:" + scratch.path().string());
  Program::Options options = this->options();
  options.directory = (scratch.path() / "home").string();
  options.environment.emplace_back("TOVAMIR_BOARD", value);
  options.environment.emplace_back("LC_ALL", "C.UTF-8");  // how Wine reads the variable and names files
  std::map<std::string, std::string> expected;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
    if (entry.is_regular_file()) expected[entry.path().lexically_relative(scratch.path()).string()] = read_file(entry.path());
  const bool recorded = *c.board != '\0';
  if (recorded) expected[c.board] = "100 Zoe " + (c.stored ? stored + defaults(7) : defaults(9));

  Program program(options);
  program.type("2\nx\n");
  const std::size_t from = to_the_offer(program);
  ASSERT_NE(from, std::string::npos);
  program.type("1\nZoe\n");
  EXPECT_EQ(after_the_name(program, from), (recorded ? kRecorded : kNotRecorded) + "\r\n");
  program.type("3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_NE(program.output().find(kListing + (c.stored ? "1  Ann            95\r\n" : "1  xxx            0\r\n")),
            std::string::npos)
      << program.output();
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
    if (!entry.is_directory()) found[entry.path().lexically_relative(scratch.path()).string()] = read_file(entry.path());
  EXPECT_EQ(found, expected);
}
INSTANTIATE_TEST_SUITE_P(Windows, BoardNamedByTheVariable, testing::ValuesIn(kNamedBoards),
                         [](const testing::TestParamInfo<NamedBoard>& info) { return std::string(info.param.label); });

}  // namespace
