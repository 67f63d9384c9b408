#pragma once
// The leaderboard's ten places in memory, and the one table of the process.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "leaderboard/name.h"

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

// The index of the first place whose score is strictly lower than `total`.
std::optional<std::size_t> first_lower_place(const Board& board, std::int32_t total);

}  // namespace tovamir
