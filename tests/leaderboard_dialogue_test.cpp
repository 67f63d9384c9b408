// Recording a score and listing the board, against real files in a scratch directory.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "leaderboard/display.h"
#include "leaderboard/record.h"
#include "support.h"
#include "texts.h"

namespace {

using testing_support::board_string;
using testing_support::kBoardFile;
using testing_support::numbered_board;
using testing_support::paused;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::ScriptedConsole;
using testing_support::write_file;
using tovamir::Board;
using tovamir::Flow;
using namespace testing_support::texts;
using testing_support::waits::kAfterRecording;

// A file inside a folder that stands where the board would be.
const std::string kInside = std::string(kBoardFile) + "/inside";

// Ten entries from `top` down by tens, named p1 to p10.
std::string ten_down_from(int top) {
  // Each entry ends in a blank, the tenth too, so more entries can be appended directly. From 120
  // the scores run 120, 110 and so on to 30.
  std::string text;
  for (int p = 0; p < 10; ++p) text += std::to_string(top - 10 * p) + " p" + std::to_string(p + 1) + " ";
  return text;
}
// The same text as ten_down_from(100), spelled out so that the expected boards below can be
// compared with it by eye.
const std::string kTen = "100 p1 90 p2 80 p3 70 p4 60 p5 50 p6 40 p7 30 p8 20 p9 10 p10 ";
// The whole screen of an accepted offer. A refused one shows kOffer alone, and a total that earns
// no place shows nothing.
const std::string kRecordedScreen = kOffer + kAskName + kRecorded + paused(kAfterRecording);

// GoogleTest builds a new fixture for each test, so tests never share a folder, but the cases
// looped over inside one test do. Those loops clear the board themselves.
struct LeaderboardTest : testing::Test {
  ScratchDirectory scratch;
};

// A new score goes below equal ones and above the first lower one: 86 against 90, 86, 80 lands
// third. A total of 0 beats no 0, so no offer is made.
TEST_F(LeaderboardTest, RecordingInsertsByTheSkewedReading) {
  struct Case {
    const char* label;
    std::optional<std::string> file;  // none: no file at all
    // The table in memory before the recording; it fills the slots the file does not reach. With
    // five stored entries and 85 placed second, the insertion makes six, and slots 7 to 10 come
    // from the table. So old6 is the one that disappears, and old10 stays.
    Board start;
    int total;
    // What the pupil types: the reply to the offer, then the name. It is empty where no offer is
    // expected; an offer would then meet the end of input and the call would not return go_on.
    std::string answer;
    // Expected both in the file and in the table in memory, which must agree after a recording.
    std::string written;
    std::string screen;
  } const cases[] = {
      {"fresh start takes place 1", std::nullopt, tovamir::default_board(), 86, "1 Lily",
       "86 Lily 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ", kRecordedScreen},
      {"equal scores stay above", "90 a 86 b 80 c ", tovamir::default_board(), 86, "1 New",
       "90 a 86 b 86 New 80 c 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ", kRecordedScreen},
      {"beating only the tenth replaces it", kTen, tovamir::default_board(), 15, "1 New",
       "100 p1 90 p2 80 p3 70 p4 60 p5 50 p6 40 p7 30 p8 20 p9 15 New ", kRecordedScreen},
      {"beating the ninth drops the tenth", kTen, tovamir::default_board(), 25, "1 New",
       "100 p1 90 p2 80 p3 70 p4 60 p5 50 p6 40 p7 30 p8 25 New 20 p9 ", kRecordedScreen},
      {"refusal writes the board as read", kTen, tovamir::default_board(), 95, "2", kTen, kOffer},
      {"a word refuses", kTen, tovamir::default_board(), 95, "yes", kTen, kOffer},
      {"zero against zeros: no offer", std::nullopt, tovamir::default_board(), 0, "", kDefaultBoard, ""},
      {"twelve stored entries: ten written", ten_down_from(120) + "1 x 0 y ", tovamir::default_board(), 0, "",
       "120 p1 110 p2 100 p3 90 p4 80 p5 70 p6 60 p7 50 p8 40 p9 30 p10 ", ""},
      {"five entries, place 2: the rest keeps the table", "90 a 80 b 70 c 60 d 50 e ", numbered_board(), 85,
       "1 New", "90 a 85 New 80 b 70 c 60 d 50 e 106 old7 107 old8 108 old9 109 old10 ", kRecordedScreen},
      {"a word where a score belongs: the entries after it are gone", "90 a oops 80 b 70 c ",
       tovamir::default_board(), 0, "", "90 a 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ", ""},
      {"a board deleted since the last reading: the table is written back", std::nullopt, numbered_board(), 0, "",
       "100 old1 101 old2 102 old3 103 old4 104 old5 105 old6 106 old7 107 old8 108 old9 109 old10 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The previous case leaves its board behind, and a case without a file must start with none.
    // Removing a missing file is no error.
    std::filesystem::remove(kBoardFile);
    if (c.file) write_file(kBoardFile, *c.file);
    Board board = c.start;
    ScriptedConsole console(c.answer);
    EXPECT_EQ(tovamir::recored(console, board, c.total), Flow::go_on);
    EXPECT_EQ(read_file(kBoardFile), c.written);
    EXPECT_EQ(board_string(board), c.written);
    // Compared whole, so an offer or a pause that should not appear fails the case too.
    EXPECT_EQ(console.screen, c.screen);
  }
}

// Whatever stands at "ranking.txt": a recording goes into the file that holds
// the board and leaves it what it was (its kind, its mode, the folder's
// contents), or says it failed and changes nothing, on disk or on the board.
TEST_F(LeaderboardTest, RecordingKeepsWhatTheBoardIsOrChangesNothing) {
  // 70 beats the stored 5, so Lily goes first, a moves to second, and eight default entries fill
  // up the ten.
  const std::string recorded = "70 Lily 5 a 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ";
  struct Case {
    const char* label;
    // Runs in the emptied scratch folder, so its relative paths land there. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    void (*set_up)();
    // Null for the dangling link: there is no file whose bytes or mode could be compared, and the
    // list of names shows that the link's target was not created.
    const char* holder;  // the file that holds the board, if any
    std::string message;
    std::string held;  // what it holds afterwards
    // In sorted order, as names() returns them. A temporary file left beside the board would show
    // up here.
    std::vector<std::string> names;
  } const cases[] = {
      {"the pupil's own board, mode 0640",
       [] {
         write_file(kBoardFile, "5 a ");
         ::chmod(kBoardFile, 0640);
       },
       kBoardFile,
       kRecorded,
       recorded,
       {kBoardFile}},
      {"a link to a board elsewhere",
       [] {
         std::filesystem::create_directory("shared");
         write_file("shared/board.txt", "5 a ");
         ::chmod("shared/board.txt", 0640);
         // A relative target is resolved from the folder that holds the link, here the scratch
         // folder itself.
         std::filesystem::create_symlink("shared/board.txt", kBoardFile);
       },
       "shared/board.txt",
       kRecorded,
       recorded,
       {kBoardFile, "shared"}},
      {"a directory",
       [] {
         std::filesystem::create_directory(kBoardFile);
         write_file(kInside, "kept");
       },
       kInside.c_str(),
       kNotRecorded,
       "kept",
       {kBoardFile}},
      {"a dangling link",
       [] { std::filesystem::create_symlink("nowhere.txt", kBoardFile); },
       nullptr,
       kNotRecorded,
       "",
       {kBoardFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // remove_all copes with each kind a case may leave: a file, a full directory, or a link, which
    // it removes without following. The linked board's folder therefore has to be named
    // separately.
    for (const char* made : {kBoardFile, "shared"}) std::filesystem::remove_all(made);
    c.set_up();
    // symlink_status looks at the link itself. With status, a link replaced by a regular file
    // would go unnoticed.
    const auto kind = std::filesystem::symlink_status(kBoardFile).type();
    const auto mode =
        c.holder != nullptr ? std::filesystem::status(c.holder).permissions() : std::filesystem::perms::unknown;
    Board board = tovamir::default_board();
    ScriptedConsole console("1 Lily");
    EXPECT_EQ(tovamir::recored(console, board, 70), Flow::go_on);
    EXPECT_TRUE(console.screen.ends_with(kAskName + c.message + paused(kAfterRecording))) << console.screen;
    // After a failed recording the table must still hold the defaults, or later listings would
    // show an entry that was never stored.
    EXPECT_EQ(board_string(board), c.message == kRecorded ? recorded : kDefaultBoard);
    EXPECT_EQ(std::filesystem::symlink_status(kBoardFile).type(), kind);
    if (c.holder != nullptr) {
      EXPECT_EQ(read_file(c.holder), c.held);
      EXPECT_EQ(std::filesystem::status(c.holder).permissions(), mode);
    }
    EXPECT_EQ(scratch.names(), c.names);
  }
}

// The limit counts bytes: 李小明李小明 takes 18, three for each character, so five characters fit. What
// is cut off is consumed with its word and does not turn up as the next one.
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
      // An input method's full-width space bar: U+3000 parts the words.
      {"1\xe3\x80\x80小明\xe3\x80\x80next", "小明", "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove(kBoardFile);
    Board board = tovamir::default_board();
    ScriptedConsole console(c.typed);
    EXPECT_EQ(tovamir::recored(console, board, 50), Flow::go_on);
    // 50 beats every default 0, so the new name is always in the first slot.
    EXPECT_STREQ(board[0].name, c.name);
    EXPECT_EQ(console.next_word(), c.left);
  }
}

// The yes choice is labelled 是, and the pupil may type that for 1: in UTF-8
// and in GBK, before a name or an ideographic space. Any other word refuses.
TEST_F(LeaderboardTest, TheYesChoicesLabelTakesThePlaceOnEitherConsole) {
  const std::string taken = "95 Lily 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ";
  struct Case {
    tovamir::Encoding encoding;
    std::string typed;
    bool accepted;
  } const cases[] = {
      {tovamir::Encoding::utf8, "是 Lily", true},
      {tovamir::Encoding::utf8, "是\xe3\x80\x80Lily", true},
      {tovamir::Encoding::utf8, "\xef\xbc\x91 Lily", true},
      {tovamir::Encoding::utf8, "是的 Lily", false},
      {tovamir::Encoding::utf8, "否 Lily", false},
      {tovamir::Encoding::gbk, "\xca\xc7 Lily", true},
      {tovamir::Encoding::gbk, "\xca\xc7\xa1\xa1Lily", true},
      {tovamir::Encoding::gbk, "\xca\xc7\xb5\xc4 Lily", false},
      {tovamir::Encoding::gbk, "\xb7\xf1 Lily", false},
      {tovamir::Encoding::gbk, "是 Lily", false},  // UTF-8's 是 is no word on GBK
  };
  for (const Case& c : cases) {
    // Printed with escapes, since the GBK cases are not valid UTF-8.
    SCOPED_TRACE(testing::PrintToString(c.typed));
    std::filesystem::remove(kBoardFile);
    Board board = tovamir::default_board();
    ScriptedConsole console(c.typed, c.encoding);
    EXPECT_EQ(tovamir::recored(console, board, 95), Flow::go_on);
    // A refusal still writes the board: the missing file ends up holding the ten default entries.
    EXPECT_EQ(read_file(kBoardFile), c.accepted ? taken : kDefaultBoard);
    EXPECT_EQ(console.screen, c.accepted ? kRecordedScreen : kOffer);
    // A refusal takes only the reply, so the name typed after it is still waiting. Acceptance uses
    // up both words.
    EXPECT_EQ(console.next_word(), c.accepted ? "<end>" : "Lily");
  }
}

// In GBK, 啊、 (B0 A1 A1 A2) holds the ideographic space's bytes across its
// two characters: it is one name, and the real blanks around it part it.
TEST_F(LeaderboardTest, AGbkNameWhoseBytesHoldTheIdeographicSpaceStaysWhole) {
  Board board = tovamir::default_board();
  // The bytes are 1, A1 A1, B0 A1, A1 A2, A1 A1, next. A plain search for A1 A1 would also match
  // inside the name and cut it after B0; only stepping by whole characters finds the real blanks.
  ScriptedConsole console("1\xa1\xa1\xb0\xa1\xa1\xa2\xa1\xa1next", tovamir::Encoding::gbk);
  EXPECT_EQ(tovamir::recored(console, board, 50), Flow::go_on);
  EXPECT_STREQ(board[0].name, "\xb0\xa1\xa1\xa2");
  EXPECT_EQ(console.next_word(), "next");
}

// A missing board is made empty by the reading before the offer, and stays so.
TEST_F(LeaderboardTest, EndOfInputAtTheOfferOrTheNameLeavesTheFileAsItWas) {
  // The stored board has two entries and no final blank, so any rewrite, which would bring ten
  // entries, changes its bytes.
  for (const std::optional<std::string>& stored :
       {std::optional<std::string>("5 a 4 b"), std::optional<std::string>()}) {
    // Input ends at the offer, right after the yes, and after blanks that hold no name.
    for (const char* typed : {"", "1", "1  \n"}) {
      SCOPED_TRACE(testing::Message() << (stored ? "a board" : "no board") << ", typed [" << typed << "]");
      std::filesystem::remove(kBoardFile);
      if (stored) write_file(kBoardFile, *stored);
      Board board = tovamir::default_board();
      ScriptedConsole console(typed);
      EXPECT_EQ(tovamir::recored(console, board, 50), Flow::input_ended);
      EXPECT_EQ(read_file(kBoardFile), stored.value_or(""));
      EXPECT_EQ(scratch.names(), std::vector<std::string>{kBoardFile});
    }
  }
}

TEST_F(LeaderboardTest, TheListingCreatesAMissingFileAndShowsTheDefaults) {
  Board board = tovamir::default_board();
  ScriptedConsole console("x");
  EXPECT_EQ(tovamir::ranking(console, board), Flow::go_on);
  EXPECT_EQ(console.screen, "<clear>" + kListing + kDefaultRows + kBack);
  // Listing creates the file but does not store the default rows it shows.
  EXPECT_EQ(read_file(kBoardFile), "");
}

TEST_F(LeaderboardTest, AShorterFileLeavesTheEarlierEntriesShowing) {
  Board board = tovamir::default_board();
  write_file(kBoardFile, kTen);
  // One word for each of the two listings, as each waits for one before it returns.
  ScriptedConsole console("x y");
  EXPECT_EQ(tovamir::ranking(console, board), Flow::go_on);
  // The first listing has put kTen in the table. This file replaces only slots 1 and 2, so p3 to
  // p10 stay on the screen.
  write_file(kBoardFile, "7 Lily\r\n6 李小明\r\n");
  EXPECT_EQ(tovamir::ranking(console, board), Flow::go_on);
  EXPECT_TRUE(console.screen.ends_with(
      "<clear>" + kListing +
      "1  Lily           7\n2  李小明         6\n3  p3             80\n"
      "4  p4             70\n5  p5             60\n6  p6             50\n7  p7             40\n"
      "8  p8             30\n9  p9             20\n10 p10            10\n" +
      kBack))
      << console.screen;
  // The carriage returns are still there: a listing reads the board and does not rewrite it.
  EXPECT_EQ(read_file(kBoardFile), "7 Lily\r\n6 李小明\r\n");
}

TEST_F(LeaderboardTest, TheListingWaitsForAWordAndShowsNoStoredControls) {
  write_file(kBoardFile, "9 \x1b]0;owned\x07 8 \x1b[2J");
  Board board = tovamir::default_board();
  // Blank lines do not end the wait. The word of 1,048,576 letters has to be consumed to its end,
  // or its remainder would be read in place of next.
  ScriptedConsole console("\n\n   \n" + std::string(1 << 20, 'k') + " next");
  EXPECT_EQ(tovamir::ranking(console, board), Flow::go_on);
  EXPECT_EQ(console.screen.find('\x1b'), std::string::npos);
  // Each control byte is shown as one question mark, which keeps the score column aligned.
  EXPECT_NE(console.screen.find("1  ?]0;owned?     9\n2  ?[2J           8\n"), std::string::npos);
  EXPECT_EQ(console.next_word(), "next");

  // Blanks alone are no word, so the wait runs into the end of input.
  ScriptedConsole ended("\n\n");
  EXPECT_EQ(tovamir::ranking(ended, board), Flow::input_ended);
}

}  // namespace
