#pragma once
// The board's file: where it is, and its format, "%d %s " for each of the
// ten places, read back as fscanf reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/scanner.h"
#include "console/text.h"
#include "leaderboard/board.h"
#include "leaderboard/name.h"

namespace tovamir {

// The board's file: the path that the environment variable TOVAMIR_BOARD
// holds, absolute or relative to the working folder, where it is set and not
// empty; else "ranking.txt" in the working folder. The store's rules hold for
// either path, and a folder on the way that is missing is never made.
const char* board_file();

// What one "%d%s" read of the stored board fills, with fscanf's semantics. A
// field it does not fill, a score left out or a name left "" (a name read
// never is), keeps what the table held.
struct EntryRead {
  std::optional<std::int32_t> score;
  Name name{};
};
// The ten reads of a file, in file order. Reading stops at the end of the file
// and at a token that begins with neither a digit nor a sign or whose number is
// out of range; every read after that is empty.
using StoredEntries = std::array<EntryRead, kPlaces>;

// Reads the ten entries from the front of a file. A UTF-8 byte-order mark, which
// editors put there, is skipped.
StoredEntries read_entries(Scanner& in, Encoding encoding);
StoredEntries read_entries(std::string_view bytes, Encoding encoding);

// `board` with the stored entries read into their own places, as the listing reads them.
Board as_read(Board board, const StoredEntries& entries);

// `board` with the stored entries read into it place by place and `entry`
// put at the first place whose score is lower than the entry's: from there on
// the entries are read one place further down, which moves the places below
// down by one and drops the old tenth. `placed` is false when no place was lower.
struct BoardWithEntry {
  Board board;
  bool placed;
};
BoardWithEntry with_entry(Board board, const StoredEntries& entries, const player& entry);

// The ten entries as the file holds them: "%d %s " each, no line break.
struct BoardText {
  char bytes[kPlaces * (11 + 1 + kNameBytes + 1) + 1];
  std::size_t size;
  std::string_view view() const { return {bytes, size}; }
};
BoardText board_text(const Board& board);

}  // namespace tovamir
