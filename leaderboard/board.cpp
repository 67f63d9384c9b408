#include <cstdio>
#include <cstring>

#include "leaderboard.h"

namespace tovamir {

constinit Board rank = default_board();

void BoardReader::read(player& entry) {
  if (stopped_) return;
  const Conversion score = scan_int(in_);
  switch (score.kind) {
    case Conversion::converted:
      break;
    case Conversion::end:
    case Conversion::sign_only:
      return;
    case Conversion::mismatch:
    case Conversion::overflow:
      stopped_ = true;
      return;
  }
  entry.score = score.value;
  if (in_.skip_space()) take_name(in_, entry.name, encoding_);
}

void read_board(std::string_view bytes, Board& board, Encoding encoding) {
  Scanner in(bytes);
  BoardReader reader(in, encoding);
  for (player& entry : board) {
    if (reader.ended()) break;
    reader.read(entry);
  }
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

void place_entry(Board& board, std::size_t index, const player& entry) {
  if (index + 1 < board.size()) board[index + 1] = board[index];
  board[index] = entry;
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
