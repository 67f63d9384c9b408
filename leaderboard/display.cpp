#include "leaderboard/display.h"

#include <cstdio>

#include "leaderboard/board_file.h"
#include "leaderboard/store.h"

namespace tovamir {
namespace {

// What the listing shows around its ten rows: a title line, and a prompt
// without a line break.
constexpr char kTitle[] = "排行榜：\n";
constexpr char kBack[] = "输入任意字返回";

}  // namespace

RowText row_text(std::size_t place, const player& entry, Encoding encoding) {
  RowText row{};
  const ShownName name = shown_name(entry.name, encoding);
  const int size = std::snprintf(row.bytes, sizeof row.bytes, "%-3d%.*s%d\n", static_cast<int>(place),
                                 static_cast<int>(name.size), name.bytes, entry.score);
  row.size = size > 0 ? static_cast<std::size_t>(size) : 0;
  return row;
}

Flow ranking(Console& console, Board& board) {
  console.clear();
  board = as_read(board, load_board(board_file()).entries);
  console.write(kTitle);
  for (std::size_t index = 0; index < board.size(); ++index)
    console.write(row_text(index + 1, board[index], console.encoding()).view());
  console.write(kBack);
  return console.read_any_word();
}

}  // namespace tovamir
