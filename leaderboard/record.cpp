#include "leaderboard/record.h"

#include "leaderboard/board_file.h"
#include "leaderboard/store.h"

#include <cstring>

namespace tovamir {
namespace {

// What the recording says: the offer, the name prompt, and whether the
// record was kept, which stands a while before the menu clears the screen.
constexpr char kOffer[] = "您的分数已上榜，是否记录？\n1.是\n2.否\n";
constexpr char kAskName[] = "请输入您的名称：";
constexpr char kRecorded[] = "已记录";
constexpr char kNotRecorded[] = "记录失败";
constexpr int kVerdictPauseMs = 1000;

// The word the yes choice is labelled with, 是, as each console types it:
// taken for 1, as the digit is.
Label yes_label(Encoding encoding) { return {encoding == Encoding::utf8 ? "\xE6\x98\xAF" : "\xCA\xC7", 1}; }

// The pupil's answer to the offer, unless the input ended first.
struct Reply {
  Flow flow;
  bool accepted;
};

// Asks whether to record the total and, on 1 or 是, for the name to record it under.
Reply offer_place(Console& console, player& entry) {
  console.write(kOffer);
  const Number answer = console.read_number(yes_label(console.encoding()));
  if (answer.kind == Number::end) return {Flow::input_ended, false};
  if (!answer.is(1)) return {Flow::go_on, false};
  console.write(kAskName);
  const Flow flow = read_name(console, entry.name);
  return {flow, flow == Flow::go_on};
}

// The board to store, made from what is stored when it is written: another
// pupil may have recorded since the offer was made, and the entry then goes
// where it now belongs, or nowhere if no place is lower any more.
class EntryUpdate final : public BoardUpdate {
 public:
  EntryUpdate(const Board& before, const player* entry) : before_(before), entry_(entry) {}

  BoardText text(const StoredEntries& stored) override {
    if (entry_ == nullptr) {
      board_ = as_read(before_, stored);
    } else {
      const BoardWithEntry made = with_entry(before_, stored, *entry_);
      board_ = made.board;
      placed_ = made.placed;
    }
    base_ = stored;
    return board_text(board_);
  }
  // Counted, not looked for: the board may have held the same name and
  // score before, and a save of that board lacks this recording's entry.
  bool kept_in(const StoredEntries& saved) const override {
    return entry_ == nullptr || !placed_ || times_on(saved) > times_on(base_);
  }
  const Board& board() const { return board_; }
  bool placed() const { return placed_; }

 private:
  std::size_t times_on(const StoredEntries& entries) const {
    std::size_t times = 0;
    for (const EntryRead& read : entries)
      if (read.score == entry_->score && std::strcmp(read.name, entry_->name) == 0) ++times;
    return times;
  }

  const Board& before_;
  const player* entry_;
  StoredEntries base_{};  // what the last text was made from
  Board board_{};
  bool placed_ = false;
};

}  // namespace

// The stored entries are read before the dialogue, and the file is closed
// while the pupil answers; the board is read again when it is written.
Flow recored(Console& console, Board& board, std::int32_t total) {
  const Board before = board;
  const Loaded loaded = load_board(board_file());
  board = as_read(before, loaded.entries);
  player entry{total, {}};
  bool accepted = false;
  if (first_lower_place(board, total)) {
    const Reply reply = offer_place(console, entry);
    if (reply.flow == Flow::input_ended) return Flow::input_ended;
    accepted = reply.accepted;
  }
  EntryUpdate update(before, accepted ? &entry : nullptr);
  // A board whose lock another held at the offer is read again under the lock
  // now, and written if it can be read then. A file that could not be read
  // for any other reason may hold a board: it is never written.
  const bool written = (loaded.readable || loaded.lock_held) && update_board(board_file(), update);
  if (written) board = update.board();
  if (accepted) {
    console.write(written && update.placed() ? kRecorded : kNotRecorded);
    console.pause(kVerdictPauseMs);
  }
  return Flow::go_on;
}

}  // namespace tovamir
