/*
 * Defines the process's table and the front-to-back scan that ranks a total.
 */
#include "leaderboard/board.h"

namespace tovamir {

constinit Board rank = default_board();

std::optional<std::size_t> first_lower_place(const Board& board, std::int32_t total) {
  // Equal scores are passed over: 50 against 80, 50, 30 gives index 2.
  for (std::size_t index = 0; index < board.size(); ++index)
    if (board[index].score < total) return index;
  return std::nullopt;
}

}  // namespace tovamir
