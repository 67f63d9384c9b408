#include "leaderboard/leaderboard.h"
#include "leaderboard/store.h"

namespace tovamir {

const char* board_file() {
  const char* const named = path_from_environment("TOVAMIR_BOARD");
  return named != nullptr ? named : "ranking.txt";
}

}  // namespace tovamir
