#pragma once
// The listing of the ten places.

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "console/text.h"
#include "leaderboard/board.h"
#include "leaderboard/name.h"

namespace tovamir {

// One row of the listing, "%-3d%-15s%d\n", with the name made safe to show.
struct RowText {
  char bytes[3 + 1 + 2 * kNameBytes + 1 + 11 + 2];
  std::size_t size;
  std::string_view view() const { return {bytes, size}; }
};
RowText row_text(std::size_t place, const player& entry, Encoding encoding);

// Lists the ten places of the stored board and waits for a word.
Flow ranking(Console& console, Board& board);

}  // namespace tovamir
