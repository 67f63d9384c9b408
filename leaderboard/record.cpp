#include "files.h"
#include "leaderboard.h"
#include "stored_board.h"

namespace tovamir {
namespace {

enum class Offer { refused, accepted, input_ended };

// Asks whether to record the total and, on 1, for the name to record it under.
Offer offer_place(Console& console, player& entry) {
  console.write("您的分数已上榜，是否记录？\n1.是\n2.否\n");
  const Number answer = console.read_number();
  if (answer.kind == Number::end) return Offer::input_ended;
  if (!answer.is(1)) return Offer::refused;
  console.write("请输入您的名称：");
  return console.read_name(entry.name) ? Offer::accepted : Offer::input_ended;
}

}  // namespace

// The stored entries are read one per place; after an acceptance at place k
// they are read one place further down, which moves the entries below k down
// without a loop of its own and never reads the old tenth entry.
Flow recored(Console& console, Board& board, std::int32_t total) {
  bool accepted = false;
  bool readable = false;
  {
    StoredBoard stored(console.encoding());
    BoardReader& reader = stored.reader();
    bool offer_open = true;
    for (std::size_t index = 0; index < board.size(); ++index) {
      reader.read(board[index]);
      if (!offer_open || board[index].score >= total) continue;
      offer_open = false;
      player entry{total, {}};
      const Offer offer = offer_place(console, entry);
      if (offer == Offer::input_ended) return Flow::input_ended;
      if (offer == Offer::accepted) {
        place_entry(board, index, entry);
        accepted = true;
        ++index;
      }
    }
    readable = stored.readable();
  }
  const bool written = readable && replace_file(kBoardFile, board_text(board).view());
  if (accepted) {
    console.write(written ? "已记录" : "记录失败");
    console.pause(1000);
  }
  return Flow::go_on;
}

}  // namespace tovamir
