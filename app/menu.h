#pragma once
// The main menu: quiz, leaderboard or quit, until the pupil quits or the
// input ends.

#include "console/console.h"
#include "leaderboard/board.h"

namespace tovamir {

// Draws the menu on a cleared screen and runs the chosen part, again and
// again. Returns 0, the exit status, on choice 3 or at the end of the input.
int menu(Console& console, Board& board);

}  // namespace tovamir
