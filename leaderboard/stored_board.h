#pragma once
// "ranking.txt" opened for one reading, entry by entry, and closed with it.

#include "files.h"
#include "leaderboard.h"

namespace tovamir {

class StoredBoard {
 public:
  explicit StoredBoard(Encoding encoding)
      : file_(kBoardFile), in_(file_, block_, sizeof block_), reader_(in_, encoding) {}
  StoredBoard(const StoredBoard&) = delete;
  StoredBoard& operator=(const StoredBoard&) = delete;

  BoardReader& reader() { return reader_; }
  // Nothing stood in the way of reading it, so it may be replaced: a file
  // that could not be read may hold a board.
  bool readable() const {
    return file_.state() != StoredFile::State::unreadable && !in_.failed();
  }

 private:
  StoredFile file_;
  char block_[1 << 16];
  Scanner in_;
  BoardReader reader_;
};

}  // namespace tovamir
