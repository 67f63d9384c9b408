#pragma once
// The steps beneath the store's story (store.cpp), one set per platform
// (store_posix.cpp, store_windows.cpp): finding and opening the board, its
// lock, reading, writing and looking at its path again are system calls
// there; when to look again, how long to wait, how much to read and which
// write to try first are decided once, in the story. A step that does not
// apply on a platform answers "not here", as that step's comment says.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovamir {

// What a platform can tell of a file: which file it is, and enough of its
// state to see it move.
struct FileMark {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t changed = 0;  // when its data or state last changed, in the platform's own units
  bool same_file(const FileMark& other) const { return volume == other.volume && index == other.index; }
  bool operator==(const FileMark&) const = default;
};

// Whether the board is opened to read it, or to read and write it. The lock
// is taken shared for reading, exclusive for writing.
enum class Access { read, write };

// How one look for the board went: open, to be looked for again (it was
// missing and is made now, or it was replaced between the look and the
// open), or refused (it may not or cannot be opened: the story gives up).
enum class Opened { board, look_again, refused };

// How one try at the lock went: got (also on a file system without locks,
// where the board is read and written all the same), busy (another copy has
// it) or failed.
enum class Tried { got, busy, failed };

// How a replacing went: refused before the board was touched, the new board
// kept under the board's name, or renamed with another file under that name
// afterwards.
enum class Replaced { refused, kept, lost };

// One board at a time, as one platform opens it. Opening closes the board
// opened before; the last one is closed with its owner.
class BoardSteps {
 public:
  // Finds the board by its path and opens it as the file that was found,
  // making it empty where it is missing, unless the platform's rules for
  // paths refuse it.
  virtual Opened open(Access access) = 0;
  // The open board's mark as it was opened.
  virtual const FileMark& opened() const = 0;
  // Whether the open board still has a name somewhere; "not here" answers true.
  virtual bool has_a_name() = 0;
  // The mark of what the path names now, looked up the way `open` looks;
  // false where it names nothing that could be opened.
  virtual bool look_at_path(FileMark& named) = 0;

  // One try at the lock, without waiting.
  virtual Tried try_lock(Access access) = 0;
  // A monotonic clock, and a pause between tries.
  virtual std::int64_t milliseconds_now() = 0;
  virtual void pause(int milliseconds) = 0;

  // Goes back to the board's first byte, to read it from there.
  virtual bool rewind() = 0;
  // Reads at most `capacity` bytes from where the board stands: how many,
  // 0 at its end, -1 on an error.
  virtual std::int64_t read(char* buffer, std::size_t capacity) = 0;

  // Holds back, and lets through again, what would end the program in the
  // middle of a write; "not here" holds nothing.
  virtual void hold_interruptions() = 0;
  virtual void let_interruptions_through() = 0;
  // Whether the board may be replaced by a new file; "not here" answers false.
  virtual bool may_replace() = 0;
  // Writes `bytes` into a new file and renames it over the board; "not
  // here" answers refused.
  virtual Replaced replace(std::string_view bytes) = 0;
  // Overwrites the board from its start, cuts it to the new length and
  // syncs it; false when that could not be done whole.
  virtual bool write_in_place(std::string_view bytes) = 0;

 protected:
  ~BoardSteps() = default;
};

struct Loaded;
class BoardUpdate;

// The story itself, over one platform's steps (store.h says what each does).
Loaded load_with(BoardSteps& board);
bool update_with(BoardSteps& board, BoardUpdate& update);

}  // namespace tovamir
