// The store's story, the same on every platform: look for the board and open
// it; lock it, waiting while the board moves; look again where it was
// replaced meanwhile; read it, up to kMostBoardBytes; write it, replaced or
// in place; and, written in place, see whether it was saved over. The
// platform's steps beneath it are in store_steps.h.

#include "leaderboard/store.h"

#include "leaderboard/store_steps.h"

namespace tovamir {
namespace {

// The program reads one file at a time; a static block keeps the stack small.
char block[1 << 16];

// ---- Looking for the board ----

// The looks one reading or one recording may take, all told: every look
// again, after a board that was made, replaced or saved over, spends one.
class Looks {
 public:
  bool another() { return left_-- > 0; }

 private:
  int left_ = kMostLooks;
};

// Still the file that its path names: another copy may have replaced it, or
// an editor saved over it, and its lock then guards nothing.
bool still_named(BoardSteps& board) {
  FileMark named;
  return board.has_a_name() && board.look_at_path(named) && named.same_file(board.opened());
}

// ---- Locking it ----

// The give-up counts from the last moment the board was seen to move, not
// from the start of the wait: in a queue of copies on a slow disk each one
// changes the board in turn, however long the queue, while a lock that nobody
// lets go of leaves it still. A lock held by one who keeps touching the board
// moves it forever, so the whole wait has a bound too.
class Patience {
 public:
  bool lasts(const FileMark& named, std::int64_t now) {
    if (!watching_) started_ = now;
    if (!watching_ || !(named == last_)) {
      watching_ = true;
      last_ = named;
      since_ = now;
    }
    return now - since_ < kLockWaitMilliseconds && now - started_ < kLockWaitMostMilliseconds;
  }

 private:
  bool watching_ = false;
  FileMark last_;
  std::int64_t since_ = 0;
  std::int64_t started_ = 0;
};

// How the wait for the lock ended: this copy got it, another copy kept it
// past the patience, the path names another file now (look again), or the
// lock failed.
enum class Lock { got, kept_by_another, moved, failed };

Lock lock(BoardSteps& board, Access access, Patience& patience) {
  for (;;) {
    const Tried tried = board.try_lock(access);
    if (tried != Tried::busy) return tried == Tried::got ? Lock::got : Lock::failed;
    FileMark named;
    if (!board.look_at_path(named) || !named.same_file(board.opened())) return Lock::moved;
    if (!patience.lasts(named, board.milliseconds_now())) return Lock::kept_by_another;
    board.pause(kLockPollMilliseconds);
  }
}

// ---- Reading it ----

// The open board read from where it stands, for the word reader, up to
// kMostBoardBytes.
class BoardSource final : public Scanner::Source {
 public:
  explicit BoardSource(BoardSteps& board) : board_(board) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    const std::size_t wanted = capacity < left_ ? capacity : left_;
    if (wanted == 0) return 0;
    const std::int64_t got = board_.read(buffer, wanted);
    if (got < 0) {
      failed_ = true;
      return 0;
    }
    left_ -= static_cast<std::size_t>(got);
    return static_cast<std::size_t>(got);
  }
  bool failed() const override { return failed_; }

 private:
  BoardSteps& board_;
  std::size_t left_ = kMostBoardBytes;
  bool failed_ = false;
};

// The entries from the front of the board; false on a read error.
bool read_stored(BoardSteps& board, StoredEntries& entries) {
  if (!board.rewind()) return false;
  BoardSource source(board);
  Scanner in(source, block, sizeof block);
  entries = read_entries(in, kBoardEncoding);
  return !in.failed();
}

Loaded load(BoardSteps& board, Looks& looks) {
  Patience patience;
  while (looks.another()) {
    const Opened opened = board.open(Access::read);
    if (opened == Opened::look_again) continue;
    if (opened == Opened::refused) return {false, {}};
    // Shared, so that a board being rewritten in place is read whole.
    switch (lock(board, Access::read, patience)) {
      case Lock::got: break;
      case Lock::moved: continue;
      case Lock::kept_by_another: return {false, {}, true};
      case Lock::failed: return {false, {}};
    }
    Loaded loaded{true, {}};
    if (!read_stored(board, loaded.entries)) return {false, {}};
    return loaded;
  }
  return {false, {}};
}

// ---- Writing it ----

// What would end the program held back for as long as the write lasts, and
// only then, so that the write is finished first: until then an interruption
// ends a program that has written nothing.
class InterruptionsHeld {
 public:
  explicit InterruptionsHeld(BoardSteps& board) : board_(board) { board_.hold_interruptions(); }
  ~InterruptionsHeld() { board_.let_interruptions_through(); }
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

 private:
  BoardSteps& board_;
};

// How one writing of the board went: not at all, as a new file renamed over
// the board, or over the board's own bytes.
enum class Written { not_at_all, as_new_file, over_old_bytes };

// A new file renamed over the board is the safer write, where the platform
// allows it for this board. Where the folder refuses the new file, the board
// is written in place too.
Written write_held_back(BoardSteps& board, std::string_view bytes) {
  const InterruptionsHeld held(board);
  const Replaced replaced = board.may_replace() ? board.replace(bytes) : Replaced::refused;
  if (replaced != Replaced::refused)
    return replaced == Replaced::kept ? Written::as_new_file : Written::not_at_all;
  return board.write_in_place(bytes) ? Written::over_old_bytes : Written::not_at_all;
}

// Whether the board that the path names now holds the entry written into one
// that was then saved over, read once more where it can no longer be opened
// for writing (an editor's copy the pupil may not write, a folder on the way
// swapped out for a moment): so that the verdict tells what the board holds.
bool kept_on_board_now(BoardSteps& board, const BoardUpdate& update, Looks& looks) {
  const Loaded now = load(board, looks);
  return now.readable && update.kept_in(now.entries);
}

}  // namespace

Loaded load_with(BoardSteps& board) {
  Looks looks;
  return load(board, looks);
}

bool update_with(BoardSteps& board, BoardUpdate& update) {
  Looks looks;
  Patience patience;
  // Whether this recording wrote into a board that was then saved over.
  bool saved_over = false;
  while (looks.another()) {
    const Opened opened = board.open(Access::write);
    if (opened == Opened::look_again) continue;
    if (opened == Opened::refused) return saved_over && kept_on_board_now(board, update, looks);
    const Lock locked = lock(board, Access::write, patience);
    if (locked == Lock::moved || (locked == Lock::got && !still_named(board))) continue;
    if (locked != Lock::got) return false;
    StoredEntries stored;
    if (!read_stored(board, stored)) return false;
    // A copy saved over the board after the write holds the record already,
    // whatever others recorded into it since.
    if (saved_over && update.kept_in(stored)) return true;
    const BoardText text = update.text(stored);
    const Written written = write_held_back(board, text.view());
    if (written != Written::over_old_bytes) return written == Written::as_new_file;
    // Written in place into a file that an editor may have just taken away,
    // saving its own copy of the board over it.
    if (still_named(board)) return true;
    saved_over = true;
  }
  return false;
}

}  // namespace tovamir
