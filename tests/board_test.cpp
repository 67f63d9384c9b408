/*
 * Pins down the board's life cycle as plain strings: stored bytes are parsed and laid over a
 * board, an entry is inserted, the board becomes text again, and single rows are formatted for the
 * listing. Boards are flattened to "score name " pairs, so one string comparison covers all ten
 * places. Most reading cases start from a numbered board whose places all differ, which shows
 * exactly which ones the input left alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "leaderboard/board_file.h"
#include "leaderboard/display.h"
#include "support.h"

namespace {

using testing_support::board_string;
using testing_support::entry;
using testing_support::numbered_board;
using tovamir::Board;
using tovamir::Encoding;

// Places 1 to 10 as "score name", from a starting board that is not the default.
std::string after_reading(const std::string& file) {
  return board_string(tovamir::as_read(numbered_board(), tovamir::read_entries(file, Encoding::utf8)));
}

// The untouched tail of the numbered board, from `place` to the tenth: old_from(9) gives "108 old9
// 109 old10 ".
std::string old_from(int place) {
  std::string text;
  for (int p = place; p <= 10; ++p) text += std::to_string(99 + p) + " old" + std::to_string(p) + " ";
  return text;
}

TEST(BoardReader, ReadsEntryByEntryAndKeepsWhatItDoesNotReach) {
  const std::string ten = "1 a 2 b 3 c 4 d 5 e 6 f 7 g 8 h 9 i 10 j ";
  // Score and name are stored separately: "5 a 6" changes the second score but leaves old2 as its
  // name. A lone sign uses up a whole place, so "5 a - 7 c" leaves 101 old2 standing and puts 7 c
  // third.
  struct Case {
    const char* label;
    // The byte-order mark cases split their literals because a hex escape would otherwise swallow
    // the digit 5 after it. The NUL case passes its length, 9, since a plain literal would end at
    // the NUL.
    std::string file;
    std::string expected;
  } const cases[] = {
      {"empty", "", old_from(1)},
      {"three entries", "5 a 6 b 7 c ", "5 a 6 b 7 c " + old_from(4)},
      {"ten", ten, ten},
      {"twelve: only ten read", ten + "11 k 12 l ", ten},
      {"line feeds, tabs, CRLF", "5\ta\r\n6\nb\n\n7   c\r\n", "5 a 6 b 7 c " + old_from(4)},
      {"no final space", "5 a 6 b", "5 a 6 b " + old_from(3)},
      {"score without name", "5 a 6", "5 a 6 old2 " + old_from(3)},
      {"name glued to score", "5a 6b", "5 a 6 b " + old_from(3)},
      {"bad token stops all", "5 a x 7 c 8 d", "5 a " + old_from(2)},
      {"bad first token", "xxx 5 a", old_from(1)},
      {"lone sign is taken", "5 a - 7 c", "5 a 101 old2 7 c " + old_from(4)},
      {"sign before a word", "5 a -x 7 c", "5 a " + old_from(2)},
      {"signs", "-5 a +7 b", "-5 a 7 b " + old_from(3)},
      {"overflow stops all", "99999999999 a 5 b", old_from(1)},
      {"overflow mid-file", "5 a 2147483648 b 6 c", "5 a " + old_from(2)},
      {"range edges", "2147483647 a -2147483648 b", "2147483647 a -2147483648 b " + old_from(3)},
      {"fifteen-byte name", "5 ABCDEFGHIJKLMNO 6 b", "5 ABCDEFGHIJKLMNO 6 b " + old_from(3)},
      {"nineteen-byte name cut, rest dropped", "5 ABCDEFGHIJKLMNOPQRS 6 b",
       "5 ABCDEFGHIJKLMNO 6 b " + old_from(3)},
      {"cut inside a character", "5 aaaaaaaaaaaaaa李 6 b", "5 aaaaaaaaaaaaaa 6 b " + old_from(3)},
      {"NUL in a name", std::string("5 a\0b 6 c", 9), "5 a?b 6 c " + old_from(3)},
      {"control bytes kept as stored", "5 \x1b[2J 6 c", "5 \x1b[2J 6 c " + old_from(3)},
      {"UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       "5 a 6 b ",
       "5 a 6 b " + old_from(3)},
      {"part of a byte-order mark stops all",
       "\xEF\xBB"
       "5 a 6 b ",
       old_from(1)},
      {"a mark elsewhere is a bad token",
       "5 a \xEF\xBB\xBF"
       "6 b ",
       "5 a " + old_from(2)},
      {"huge token as name", "5 " + std::string(1 << 20, 'n') + " 6 c", "5 nnnnnnnnnnnnnnn 6 c " + old_from(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(after_reading(c.file), c.expected);
  }
}

// The entry goes to the first place whose score is lower in the board as it is
// stored when it is written, which may differ from the board it was offered on.
TEST(WithEntry, PutsTheEntryWhereItBelongsInTheStoredBoard) {
  // Scores fall in steps of ten, so 85 lands between b and c, and 15 pushes out j. In the
  // short-file case only the places read from the file shift: b moves to third and replaces old3,
  // while old4 to old10 stay where they were.
  const std::string kTen = "100 a 90 b 80 c 70 d 60 e 50 f 40 g 30 h 20 i 10 j ";
  struct Case {
    const char* label;
    std::string stored;
    int score;
    std::string expected;
    bool placed;
  } const cases[] = {
      {"above a lower score", kTen, 85, "100 a 90 b 85 New 80 c 70 d 60 e 50 f 40 g 30 h 20 i ", true},
      {"below an equal score", kTen, 80, "100 a 90 b 80 c 80 New 70 d 60 e 50 f 40 g 30 h 20 i ", true},
      {"the tenth place", kTen, 15, "100 a 90 b 80 c 70 d 60 e 50 f 40 g 30 h 20 i 15 New ", true},
      {"no place lower any more", kTen, 10, kTen, false},
      {"a short file: the table keeps the places it does not reach", "90 a 80 b ", 200,
       "200 New 90 a 80 b 103 old4 104 old5 105 old6 106 old7 107 old8 108 old9 109 old10 ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const tovamir::BoardWithEntry made = tovamir::with_entry(
        numbered_board(), tovamir::read_entries(c.stored, Encoding::utf8), entry(c.score, "New"));
    EXPECT_EQ(board_string(made.board), c.expected);
    EXPECT_EQ(made.placed, c.placed);
  }
}

TEST(BoardText, IsTenEntriesOnOneLineThatReadBackTheSame) {
  EXPECT_EQ(tovamir::board_text(tovamir::default_board()).view(),
            "0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ");

  Board written = numbered_board();
  // The smallest int is written as a subtraction because 2147483648 does not fit an int. Together
  // with a fifteen-byte name it makes the longest possible entry.
  written[0] = entry(-2147483647 - 1, "ABCDEFGHIJKLMNO");
  written[1] = entry(86, "李小明");
  written[2] = entry(2147483647, "\x1b[2J");
  const std::string bytes(tovamir::board_text(written).view());
  EXPECT_EQ(bytes,
            "-2147483648 ABCDEFGHIJKLMNO 86 李小明 2147483647 \x1b[2J 103 old4 104 old5 105 old6 106 old7 "
            "107 old8 108 old9 109 old10 ");

  // Reads over the default board, not the numbered one, so old4 to old10 can only have come from
  // the bytes; leftovers cannot hide a lost entry.
  const Board read = tovamir::as_read(tovamir::default_board(), tovamir::read_entries(bytes, Encoding::utf8));
  EXPECT_EQ(board_string(read), board_string(written));
}

// The name column is fifteen wide, counted in terminal columns rather than bytes: 李小明 takes nine
// UTF-8 bytes but six columns, so nine blanks follow. A full-width name leaves no gap before the
// score. The escape byte, which the board text keeps, is shown here as a question mark.
TEST(RowText, ListsPlaceNameAndScoreInColumns) {
  struct Case {
    std::size_t place;
    tovamir::player row;
    Encoding encoding;
    std::string expected;
  } const cases[] = {
      {1, entry(0, "xxx"), Encoding::utf8, "1  xxx            0\n"},
      {10, entry(0, "xxx"), Encoding::utf8, "10 xxx            0\n"},
      {2, entry(86, "Lily"), Encoding::utf8, "2  Lily           86\n"},
      {3, entry(95, "李小明"), Encoding::utf8, "3  李小明         95\n"},
      {4, entry(86, "ABCDEFGHIJKLMNO"), Encoding::utf8, "4  ABCDEFGHIJKLMNO86\n"},
      {5, entry(-7, "\x1b[2J"), Encoding::utf8, "5  ?[2J           -7\n"},
      {6, entry(70, "\xc0\xee\xd0\xa1\xc3\xf7"), Encoding::gbk, "6  \xc0\xee\xd0\xa1\xc3\xf7         70\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(tovamir::row_text(c.place, c.row, c.encoding).view(), c.expected);
  }
}

}  // namespace
