#pragma once
// The leaderboard: ten places in memory (`rank`) and in "ranking.txt", the
// recording of a finished quiz, and the listing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console.h"
#include "scanner.h"
#include "text.h"

namespace tovamir {

struct player {
  std::int32_t score;
  Name name;  // one word, NUL-terminated
};

constexpr std::size_t kPlaces = 10;
using Board = std::array<player, kPlaces>;  // index 0 is place 1

constexpr Board default_board() {
  Board board{};
  for (player& entry : board) {
    entry.name[0] = entry.name[1] = entry.name[2] = 'x';
  }
  return board;
}

// The one table of the process. It starts with its built-in entries and is
// never reset: every reading of the file overwrites only what it reaches.
extern constinit Board rank;

inline constexpr char kBoardFile[] = "ranking.txt";

// Reads the stored board entry by entry ("%d%s" with fscanf's semantics) into
// places of a table. Once a token stops the parsing (it begins with neither a
// digit nor a sign, or its number is out of range), no later read changes anything.
class BoardReader {
 public:
  BoardReader(Scanner& in, Encoding encoding) : in_(in), encoding_(encoding) {}
  // One entry; fields that do not parse keep what they held.
  void read(player& entry);
  // A read has met the end of the file.
  bool ended() const { return in_.ended(); }

 private:
  Scanner& in_;
  Encoding encoding_;
  bool stopped_ = false;
};

// Reads `bytes` into `board` the way the listing does: place by place until
// the end of the file is met.
void read_board(std::string_view bytes, Board& board, Encoding encoding);

// The ten entries as the file holds them: "%d %s " each, no line break.
struct BoardText {
  char bytes[kPlaces * (11 + 1 + kNameBytes + 1) + 1];
  std::size_t size;
  std::string_view view() const { return {bytes, size}; }
};
BoardText board_text(const Board& board);

// Puts `entry` at `index`, moving the entry there down one place unless it is
// the last; the rest of the moving is done by reading the file one place skewed.
void place_entry(Board& board, std::size_t index, const player& entry);

// One row of the listing, "%-3d%-15s%d\n", with the name made safe to show.
struct RowText {
  char bytes[3 + 1 + 2 * kNameBytes + 1 + 11 + 2];
  std::size_t size;
  std::string_view view() const { return {bytes, size}; }
};
RowText row_text(std::size_t place, const player& entry, Encoding encoding);

// Ends a finished quiz: offers a total that beats a stored entry the first
// place it beats, records the pupil's name there on acceptance, and stores all
// ten entries again.
Flow recored(Console& console, Board& board, std::int32_t total);

// Lists the ten places of the stored board and waits for a word.
Flow ranking(Console& console, Board& board);

}  // namespace tovamir
