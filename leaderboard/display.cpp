#include "leaderboard/leaderboard.h"
#include "leaderboard/store.h"

namespace tovamir {

Flow ranking(Console& console, Board& board) {
  console.clear();
  board = as_read(board, load_board(board_file()).entries);
  console.write("排行榜：\n");
  for (std::size_t index = 0; index < board.size(); ++index)
    console.write(row_text(index + 1, board[index], console.encoding()).view());
  console.write("输入任意字返回");
  return console.read_any_word();
}

}  // namespace tovamir
