#include <cstdio>
#include <cstring>

#include "leaderboard/leaderboard.h"

namespace tovamir {

constinit Board rank = default_board();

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

// One "%d%s" read. False once a token has stopped the reading for good.
bool read_entry(Scanner& in, Encoding encoding, EntryRead& read) {
  const Conversion score = scan_int(in);
  switch (score.kind) {
    case Conversion::converted:
      break;
    case Conversion::end:
    case Conversion::sign_only:
      return true;
    case Conversion::mismatch:
    case Conversion::overflow:
      return false;
  }
  read.has_score = true;
  read.score = score.value;
  if (in.skip_space()) {
    take_name(in, read.name, encoding);
    read.has_name = true;
  }
  return true;
}

void apply(const EntryRead& read, player& entry) {
  if (read.has_score) entry.score = read.score;
  if (read.has_name) std::memcpy(entry.name, read.name, sizeof entry.name);
}

}  // namespace

StoredEntries read_entries(Scanner& in, Encoding encoding) {
  StoredEntries entries{};
  if (!skip_byte_order_mark(in)) return entries;
  for (EntryRead& read : entries)
    if (in.ended() || !read_entry(in, encoding, read)) break;
  return entries;
}

StoredEntries read_entries(std::string_view bytes, Encoding encoding) {
  Scanner in(bytes);
  return read_entries(in, encoding);
}

Board as_read(Board board, const StoredEntries& entries) {
  for (std::size_t index = 0; index < board.size(); ++index) apply(entries[index], board[index]);
  return board;
}

std::optional<std::size_t> first_lower_place(const Board& board, std::int32_t total) {
  for (std::size_t index = 0; index < board.size(); ++index)
    if (board[index].score < total) return index;
  return std::nullopt;
}

Recorded recorded(Board board, const StoredEntries& entries, const player& entry) {
  bool placed = false;
  std::size_t next_read = 0;
  for (std::size_t index = 0; index < board.size(); ++index) {
    apply(entries[next_read++], board[index]);
    if (placed || board[index].score >= entry.score) continue;
    if (index + 1 < board.size()) board[index + 1] = board[index];
    board[index] = entry;
    placed = true;
    ++index;
  }
  return {board, placed};
}

BoardText board_text(const Board& board) {
  BoardText text{};
  for (const player& entry : board) {
    const int size = std::snprintf(text.bytes + text.size, sizeof text.bytes - text.size,
                                   "%d %s ", entry.score, entry.name);
    if (size > 0) text.size += static_cast<std::size_t>(size);
  }
  return text;
}

RowText row_text(std::size_t place, const player& entry, Encoding encoding) {
  RowText row{};
  const ShownName name = shown_name(entry.name, encoding);
  const int size = std::snprintf(row.bytes, sizeof row.bytes, "%-3d%.*s%d\n",
                                 static_cast<int>(place), static_cast<int>(name.size),
                                 name.bytes, entry.score);
  row.size = size > 0 ? static_cast<std::size_t>(size) : 0;
  return row;
}

}  // namespace tovamir
