#pragma once
// Recording a finished quiz's total on the board.

#include <cstdint>

#include "console/console.h"
#include "leaderboard/board.h"

namespace tovamir {

// Ends a finished quiz: offers a total that beats a stored entry the first
// place it beats, records the pupil's name there on acceptance, and stores all
// ten entries again.
Flow recored(Console& console, Board& board, std::int32_t total);

}  // namespace tovamir
