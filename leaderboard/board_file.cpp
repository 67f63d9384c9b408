#include "leaderboard/board_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "leaderboard/environment.h"

namespace tovamir {

const char* board_file() {
  const char* const named = path_from_environment("TOVAMIR_BOARD");
  return named != nullptr ? named : "ranking.txt";
}

namespace {

// Takes a UTF-8 byte-order mark at the front of the file. False when the file
// begins with part of one only: that token is no number, so it stops the
// reading, as it does without the mark.
bool skip_byte_order_mark(Scanner& in) {
  if (in.peek() != 0xEF) return true;
  in.take();
  for (const int mark : {0xBB, 0xBF}) {
    if (in.peek() != mark) return false;
    in.take();
  }
  return true;
}

// Takes the digits in front as a score, negated after a minus sign; none for
// digits beyond signed 32-bit range, which are left part-read.
std::optional<std::int32_t> take_score(Scanner& in, bool negative) {
  std::int64_t magnitude = 0;
  for (int c = in.peek(); is_digit(c); c = in.peek()) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    in.take();
  }
  if (!negative && magnitude > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// One "%d%s" read into `read`, with fscanf's effect on the stream: whitespace
// is skipped, and a sign with no digit behind it is taken and fills nothing.
// False once the reading stops for good (StoredEntries says where). Signs and
// digits are ASCII only: the program writes the file.
bool read_entry(Scanner& in, Encoding encoding, EntryRead& read) {
  if (!in.skip_space()) return false;
  const int lead = in.peek();
  const bool sign = lead == '+' || lead == '-';
  if (sign) in.take();
  if (!is_digit(in.peek())) return sign;
  read.score = take_score(in, lead == '-');
  if (!read.score) return false;
  if (in.skip_space()) take_name(in, read.name, encoding);
  return true;
}

void apply(const EntryRead& read, player& entry) {
  if (read.score) entry.score = *read.score;
  if (read.name[0] != '\0') std::memcpy(entry.name, read.name, sizeof entry.name);
}

// Reads the stored entries from `first` on into the places from `place` on,
// as far as the board goes.
void read_into(Board& board, std::size_t place, const StoredEntries& entries, std::size_t first) {
  for (; place < board.size(); ++place, ++first) apply(entries[first], board[place]);
}

}  // namespace

StoredEntries read_entries(Scanner& in, Encoding encoding) {
  StoredEntries entries{};
  if (!skip_byte_order_mark(in)) return entries;
  for (EntryRead& read : entries)
    if (!read_entry(in, encoding, read)) break;
  return entries;
}

StoredEntries read_entries(std::string_view bytes, Encoding encoding) {
  Scanner in(bytes);
  return read_entries(in, encoding);
}

Board as_read(Board board, const StoredEntries& entries) {
  read_into(board, 0, entries, 0);
  return board;
}

BoardWithEntry with_entry(Board board, const StoredEntries& entries, const player& entry) {
  const Board read = as_read(board, entries);
  const std::optional<std::size_t> place = first_lower_place(read, entry.score);
  if (!place) return {read, false};
  // Down to the place, the board is as read; the entry there moves one place
  // down, and the stored entries after it are read one place further down.
  const std::size_t at = *place;
  std::copy_n(read.begin(), at + 1, board.begin());
  if (at + 1 < board.size()) board[at + 1] = read[at];
  board[at] = entry;
  read_into(board, at + 2, entries, at + 1);
  return {board, true};
}

BoardText board_text(const Board& board) {
  BoardText text{};
  for (const player& entry : board) {
    const int size =
        std::snprintf(text.bytes + text.size, sizeof text.bytes - text.size, "%d %s ", entry.score, entry.name);
    if (size > 0) text.size += static_cast<std::size_t>(size);
  }
  return text;
}

}  // namespace tovamir
