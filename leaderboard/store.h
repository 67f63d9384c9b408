#pragma once
// The board's file on disk. Each call opens it, does its work and closes it,
// so nothing is held open while a pupil thinks or types. One implementation
// per platform (store_posix.cpp, store_windows.cpp).

#include <cstddef>

#include "console/console.h"
#include "console/text.h"
#include "leaderboard/board_file.h"

namespace tovamir {

// The encoding the file's names are in: a name is stored as it was typed.
inline const Encoding& kBoardEncoding = kConsoleEncoding;

// How long a copy waits for the lock while the board does not move: far
// longer than any copy holds it, so only a lock nobody lets go of (`flock
// ranking.txt sleep infinity`, a hung copy) runs it out; the board is then
// left alone.
inline constexpr int kLockWaitMilliseconds = 5000;
// The longest wait, however the board moves: one who holds the lock and
// touches the board keeps it moving forever. Far above what a class's queue
// on a slow disk takes.
inline constexpr int kLockWaitMostMilliseconds = 60000;
// How often a waiting copy tries the lock again.
inline constexpr int kLockPollMilliseconds = 10;
// How many times the board is looked for again when it changed under a look
// (replaced by another copy, made by another copy, saved over by an editor)
// before the copy gives up on it.
inline constexpr int kMostLooks = 1000;

// How much of a board is read, from its first byte: far more than the
// program writes (ten entries of at most 11 + 1 + 15 + 1 bytes) or a board
// padded by hand with blanks, and little enough that a board a classmate
// lengthened to terabytes is read at once. What lies beyond is not read, as
// if the board ended there.
inline constexpr std::size_t kMostBoardBytes = std::size_t{4} << 20;

// What a reading found. A missing file is created empty and reads as empty.
// `readable` is false when the file exists but may not be read: no permission,
// something other than a plain file, a link the pupil must not follow, a lock
// that another holds for seconds on end, or a read error. Nothing is read from
// it then. `lock_held` tells the lock apart from the other reasons: such a
// board may be free by the time it is written.
struct Loaded {
  bool readable;
  StoredEntries entries;
  bool lock_held = false;
};
// An empty path names no file: nothing is read from it or made.
Loaded load_board(const char* path);

// Makes the board to store from the entries stored at the moment of writing.
class BoardUpdate {
 public:
  virtual BoardText text(const StoredEntries& stored) = 0;
  // Whether `saved`, a board saved over the one the last text was written
  // into, holds the entry that text added (or the text added none): then it
  // is not written again.
  virtual bool kept_in(const StoredEntries& saved) const = 0;

 protected:
  ~BoardUpdate() = default;
};

// Rewrites the board under a lock that other copies respect, held for this
// call only: reads the entries again and stores the text `update` makes from
// them, replaced in one step where the platform allows and it is the running
// user's own plain file, else in place (a reader sees at worst the ten new
// entries followed by old bytes, which it does not reach). A file renamed over
// the board or a link on its path meanwhile, as an editor or `sed -i` saves,
// is read: one that holds the entry just added is left as it is, one without
// it gets it.
// False, the file holding what it held, when the board could not or may not
// be written, or its lock stayed held past either wait above.
bool update_board(const char* path, BoardUpdate& update);

}  // namespace tovamir
