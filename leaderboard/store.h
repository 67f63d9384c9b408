#pragma once
// "ranking.txt" on disk. Each call opens the file, does its work and closes it
// again, so nothing is held open while a pupil thinks or types. One
// implementation per platform (store_posix.cpp, store_windows.cpp).

#include "leaderboard/leaderboard.h"

namespace tovamir {

// The encoding the file's names are in. A name is stored as it was typed, so
// each platform's store names its console's: UTF-8 on POSIX, GBK on Windows.
extern const Encoding kBoardEncoding;

// What a reading found. A missing file is created empty and reads as empty.
// `readable` is false when the file exists but may not be read: no permission,
// something other than a plain file, a link the pupil must not follow, a lock
// that another holds for seconds on end, or a read error. Nothing is read from
// it then.
struct Loaded {
  bool readable;
  StoredEntries entries;
};
Loaded load_board(const char* path);

// Makes the board to store from the entries stored at the moment of writing.
class BoardUpdate {
 public:
  virtual BoardText text(const StoredEntries& stored) = 0;

 protected:
  ~BoardUpdate() = default;
};

// Rewrites the board under a lock that other copies of the program respect,
// held for this call only: reads the entries again, lets `update` make the new
// text from them and stores it. Where the platform allows, the file is
// replaced in one step when that keeps its owner, group, mode and links;
// otherwise it is rewritten in place, so that a reader sees at worst the ten
// new entries followed by old bytes, which it does not reach. A file renamed
// over the board meanwhile, as an editor saves, is read and written in turn.
// False when the board could not be written (or may not be: a file the pupil
// may not write is left as it is), or its lock was not had within seconds;
// the file then holds what it held.
bool update_board(const char* path, BoardUpdate& update);

}  // namespace tovamir
