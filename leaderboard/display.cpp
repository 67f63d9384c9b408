#include "leaderboard/leaderboard.h"
#include "leaderboard/store.h"

namespace tovamir {
namespace {

// What the listing shows around its ten rows: a title line, and a prompt
// without a line break.
constexpr char kTitle[] = "排行榜：\n";
constexpr char kBack[] = "输入任意字返回";

}  // namespace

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
