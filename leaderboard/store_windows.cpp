// The stored board on Windows, written in place under a lock. Every handle
// shares reading, writing and deleting and lives for one call only, so that
// no copy of the program keeps the board open while its pupil answers.
// Rewrites are serialised by a lock on one byte far past the board's end, so
// that a lock never keeps anybody from reading the board itself (Windows
// locks are mandatory); readers take it shared, so that a board being
// rewritten in place is read whole.

#include "leaderboard/store.h"
#include "leaderboard/environment.h"

#include <windows.h>

#include <cstring>

#include "console/platform_windows.h"

namespace tovamir {

namespace {

// The program reads one file at a time; a static block keeps the stack small.
char block[1 << 16];

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Where the lock lives: no board reaches this far.
constexpr DWORD kLockOffsetHigh = 0x40000000;
// Attributes that make fopen(path, "w") refuse an existing file: it opens
// with CREATE_ALWAYS, which fails on a read-only, hidden or system file.
constexpr DWORD kNotForWriting = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The path in the wide form that the kernel's file calls take. Paths are GBK,
// as the console's texts are, whatever the system's code page.
struct WidePath {
  wchar_t text[MAX_PATH];
};
bool wide_path(const char* path, WidePath& wide) {
  return path[0] != '\0' && MultiByteToWideChar(kConsoleCodePage, 0, path, -1, wide.text, MAX_PATH) > 0;
}

}  // namespace

// Read as UTF-16, which the environment is, not through the C library's copy
// in the system's code page, which may lack the path's characters.
const char* path_from_environment(const char* name) {
  wchar_t wide_name[64];
  wchar_t value[MAX_PATH];
  static char path[2 * MAX_PATH];  // a UTF-16 unit is at most two GBK bytes
  if (MultiByteToWideChar(kConsoleCodePage, 0, name, -1, wide_name, 64) == 0) return "";
  const DWORD length = GetEnvironmentVariableW(wide_name, value, MAX_PATH);
  if (length == 0) return nullptr;  // unset or empty
  BOOL lost = FALSE;
  if (length >= MAX_PATH ||
      WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, value, -1, path, sizeof path, nullptr, &lost) == 0 ||
      lost)
    return "";
  return path;
}

namespace {

// An open file read from where it stands, for the word reader, up to
// kMostBoardBytes.
class HandleSource final : public Scanner::Source {
 public:
  explicit HandleSource(HANDLE file) : file_(file) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    DWORD got = 0;
    const std::size_t most = capacity < left_ ? capacity : left_;
    const DWORD wanted = most > (1u << 16) ? (1u << 16) : static_cast<DWORD>(most);
    if (wanted == 0) return 0;
    if (!ReadFile(file_, buffer, wanted, &got, nullptr)) {
      failed_ = true;
      return 0;
    }
    left_ -= got;
    return got;
  }
  bool failed() const override { return failed_; }

 private:
  HANDLE file_;
  std::size_t left_ = kMostBoardBytes;
  bool failed_ = false;
};

// The entries from the front of `file`; false on a read error.
bool read_stored(HANDLE file, StoredEntries& entries) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  HandleSource source(file);
  Scanner in(source, block, sizeof block);
  entries = read_entries(in, kBoardEncoding);
  return !in.failed();
}

// The board as one opening found it.
struct BoardFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  BY_HANDLE_FILE_INFORMATION info{};
  bool open() const { return handle != INVALID_HANDLE_VALUE; }
};

// Opens the board, made empty where it is missing (never emptying one that
// exists; a copy that loses the race to make it opens the other's). Anything
// but a plain disk file is refused, and so is a board to write that
// fopen(path, "w") would refuse, even to an administrator, whom the file's
// permissions do not stop.
BoardFile open_board(const WidePath& path, DWORD access) {
  const bool writing = (access & GENERIC_WRITE) != 0;
  for (int look = 0; look < kMostLooks; ++look) {
    const DWORD attributes = GetFileAttributesW(path.text);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return {};
      const HANDLE made = CreateFileW(path.text, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (made != INVALID_HANDLE_VALUE)
        CloseHandle(made);
      else if (GetLastError() != ERROR_FILE_EXISTS)
        return {};
      continue;  // made here or by another copy: open it like any board
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))
      return {};
    if (writing && (attributes & kNotForWriting)) return {};
    BoardFile board;
    board.handle = CreateFileW(path.text, access, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!board.open()) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;  // replaced just now
      return {};
    }
    const bool plain = GetFileType(board.handle) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(board.handle, &board.info) &&
                       !(board.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(writing && (board.info.dwFileAttributes & kNotForWriting));
    if (!plain) {
      CloseHandle(board.handle);
      return {};
    }
    return board;
  }
  return {};
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// What the path names now; false when it names nothing that can be looked at.
bool named_now(const WidePath& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE named = CreateFileW(path.text, FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool looked = GetFileInformationByHandle(named, &info) != 0;
  CloseHandle(named);
  return looked;
}

// Still the file that the path names: another copy may have replaced it, or
// an editor saved over it, and its lock then guards nothing.
bool still_named(const WidePath& path, const BoardFile& board) {
  BY_HANDLE_FILE_INFORMATION info{};
  return named_now(path, info) && same_file(info, board.info);
}

// The give-up counts from the last moment the board was seen to move, not
// from the start of the wait: in a queue of copies each one changes the board
// in turn, however long the queue, while a lock that nobody lets go of leaves
// it still. A lock held by one who keeps touching the board moves it forever,
// so the whole wait has a bound too.
class Patience {
 public:
  bool lasts(const BY_HANDLE_FILE_INFORMATION& named) {
    const ULONGLONG now = GetTickCount64();
    if (!watching_) started_ = now;
    if (!watching_ || moved(named)) {
      watching_ = true;
      last_ = named;
      since_ = now;
    }
    return now - since_ < static_cast<ULONGLONG>(kLockWaitMilliseconds) &&
           now - started_ < static_cast<ULONGLONG>(kLockWaitMostMilliseconds);
  }

 private:
  bool moved(const BY_HANDLE_FILE_INFORMATION& named) const {
    return !same_file(named, last_) || named.nFileSizeHigh != last_.nFileSizeHigh ||
           named.nFileSizeLow != last_.nFileSizeLow ||
           CompareFileTime(&named.ftLastWriteTime, &last_.ftLastWriteTime) != 0;
  }
  bool watching_ = false;
  BY_HANDLE_FILE_INFORMATION last_{};
  ULONGLONG since_ = 0;
  ULONGLONG started_ = 0;
};

enum class Lock { had, held, moved, failed };

// Takes the lock, waiting while the board moves. `moved` when the path names
// another file meanwhile: look again. A file system without locks still gets
// its board read and written.
Lock lock(const WidePath& path, const BoardFile& board, DWORD flags, Patience& patience) {
  for (;;) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(board.handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return Lock::had;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
      return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? Lock::had : Lock::failed;
    BY_HANDLE_FILE_INFORMATION named{};
    if (!named_now(path, named) || !same_file(named, board.info)) return Lock::moved;
    if (!patience.lasts(named)) return Lock::held;
    Sleep(static_cast<DWORD>(kLockPollMilliseconds));
  }
}

// Lets go of the board and, where it was had, of its lock at once: closing
// the handle would let the lock go too, but in its own time.
void close_board(const BoardFile& board, bool locked) {
  if (locked) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(board.handle, 0, 1, 0, &at);
  }
  CloseHandle(board.handle);
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) || wrote == 0)
      return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

// Overwrites the board from its start and cuts it to the new length; a reader
// stops after ten entries, so the moment between shows the new board. This is
// the only way the board is written here: MoveFileExW cannot replace a file
// that a handle holds open, and the lock needs the board's own handle held.
bool rewrite_in_place(HANDLE file, std::string_view bytes) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && write_all(file, bytes) &&
         SetEndOfFile(file) && FlushFileBuffers(file);
}

}  // namespace

Loaded load_board(const char* path) {
  WidePath wide;
  if (!wide_path(path, wide)) return {false, {}};
  Patience patience;
  for (int look = 0; look < kMostLooks; ++look) {
    const BoardFile board = open_board(wide, GENERIC_READ);
    if (!board.open()) return {false, {}};
    // Shared, so that a board being rewritten in place is read whole.
    const Lock locked = lock(wide, board, 0, patience);
    if (locked != Lock::had) {
      close_board(board, false);
      if (locked == Lock::moved) continue;
      return {false, {}, locked == Lock::held};
    }
    Loaded loaded{true, {}};
    if (!read_stored(board.handle, loaded.entries)) loaded = {false, {}};
    close_board(board, true);
    return loaded;
  }
  return {false, {}};
}

bool update_board(const char* path, BoardUpdate& update) {
  WidePath wide;
  if (!wide_path(path, wide)) return false;
  Patience patience;
  // Whether this recording wrote into a board that was then saved over.
  bool saved_over = false;
  for (int look = 0; look < kMostLooks; ++look) {
    const BoardFile board = open_board(wide, GENERIC_READ | GENERIC_WRITE);
    if (!board.open()) return false;
    const Lock locked = lock(wide, board, LOCKFILE_EXCLUSIVE_LOCK, patience);
    if (locked == Lock::moved || (locked == Lock::had && !still_named(wide, board))) {
      close_board(board, locked == Lock::had);
      continue;
    }
    if (locked != Lock::had) {
      close_board(board, false);
      return false;
    }
    StoredEntries stored;
    if (!read_stored(board.handle, stored)) {
      close_board(board, true);
      return false;
    }
    // A copy saved over the board after the write holds the record already,
    // whatever others recorded into it since.
    if (saved_over && update.kept_in(stored)) {
      close_board(board, true);
      return true;
    }
    const BoardText text = update.text(stored);
    const bool written = rewrite_in_place(board.handle, text.view());
    // Written into a file that an editor may have just taken away, saving its
    // own copy of the board over it: its copy is read and written in turn.
    saved_over = written && !still_named(wide, board);
    close_board(board, true);
    if (!saved_over) return written;
  }
  return false;
}

}  // namespace tovamir
