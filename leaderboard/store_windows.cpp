// The stored board on Windows: every handle shares reading, writing and
// deleting, so that another copy's replacement never meets a sharing
// violation; a lock on one byte far past the board's end serialises the
// rewrites without keeping anybody from reading the board itself.

#include "leaderboard/store.h"

#include <windows.h>

#include <cstdio>

namespace tovamir {

const Encoding kBoardEncoding = Encoding::gbk;

namespace {

// The program reads one file at a time; a static block keeps the stack small.
char block[1 << 16];

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Where the lock lives: no board reaches this far, so reading is never blocked.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// The path in the wide form that the kernel's file calls take.
struct WidePath {
  wchar_t text[MAX_PATH];
};
bool wide_path(const char* path, WidePath& wide) {
  return MultiByteToWideChar(CP_ACP, 0, path, -1, wide.text, MAX_PATH) > 0;
}

class HandleSource final : public Scanner::Source {
 public:
  explicit HandleSource(HANDLE file) : file_(file) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    DWORD got = 0;
    const DWORD wanted = capacity > (1u << 16) ? (1u << 16) : static_cast<DWORD>(capacity);
    if (!ReadFile(file_, buffer, wanted, &got, nullptr)) {
      failed_ = true;
      return 0;
    }
    return got;
  }
  bool failed() const override { return failed_; }

 private:
  HANDLE file_;
  bool failed_ = false;
};

bool read_stored(HANDLE file, Encoding encoding, StoredEntries& entries) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  HandleSource source(file);
  Scanner in(source, block, sizeof block);
  entries = read_entries(in, encoding);
  return !in.failed();
}

// Opens the board, creating it empty where it is missing (never emptying one
// that exists). Anything but a plain disk file is refused unopened where the
// attributes tell, and after opening by its type.
HANDLE open_board(const WidePath& path, DWORD access) {
  for (int look = 0; look < 1000; ++look) {
    const DWORD attributes = GetFileAttributesW(path.text);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
      const HANDLE made = CreateFileW(path.text, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
      else if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
      continue;  // made here or by another copy: open it like any board
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))
      return INVALID_HANDLE_VALUE;
    const HANDLE file = CreateFileW(path.text, access, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;  // replaced just now
      return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return INVALID_HANDLE_VALUE;
    }
    return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool lock(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// Still the file that the path names, after waiting for the lock: another
// copy may have replaced it meanwhile.
bool still_named(const WidePath& path, HANDLE file) {
  const HANDLE named = CreateFileW(path.text, 0, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = same_file(named, file);
  CloseHandle(named);
  return same;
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

// The one name the new board is written under before it replaces the old;
// only the holder of the lock uses it, and the next one reuses it.
bool temporary_for(const char* path, WidePath& temporary) {
  char name[MAX_PATH];
  return std::snprintf(name, sizeof name, "%s.new", path) < MAX_PATH && wide_path(name, temporary);
}

// Writes the new board beside the old and moves it over in one step. False,
// with nothing left behind, where the old file is read-only, open elsewhere
// without sharing, or the folder forbids it.
bool replace(const char* path, const WidePath& board, std::string_view bytes) {
  WidePath temporary;
  if (!temporary_for(path, temporary)) return false;
  const DWORD attributes = GetFileAttributesW(board.text);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const HANDLE file = CreateFileW(temporary.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = write_all(file, bytes) && FlushFileBuffers(file);
  written = CloseHandle(file) && written;
  // The board keeps its own attributes: the temporary one is not hidden once it is the board.
  written = written && SetFileAttributesW(temporary.text, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
  if (!written || !MoveFileExW(temporary.text, board.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.text);
    return false;
  }
  return true;
}

// Overwrites the board from its start and cuts it to the new length; a reader
// stops after ten entries, so the moment between shows the new board.
bool rewrite_in_place(HANDLE file, std::string_view bytes) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && write_all(file, bytes) &&
         SetEndOfFile(file) && FlushFileBuffers(file);
}

}  // namespace

Loaded load_board(const char* path, Encoding encoding) {
  Loaded loaded{false, {}};
  WidePath wide;
  if (!wide_path(path, wide)) return loaded;
  const HANDLE file = open_board(wide, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return loaded;
  loaded.readable = read_stored(file, encoding, loaded.entries);
  if (!loaded.readable) loaded.entries = {};
  CloseHandle(file);
  return loaded;
}

bool update_board(const char* path, Encoding encoding, BoardUpdate& update) {
  WidePath wide;
  if (!wide_path(path, wide)) return false;
  for (int look = 0; look < 1000; ++look) {
    // Opening for writing is refused for a read-only board, as the pupil expects.
    const HANDLE file = open_board(wide, GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!lock(file)) {
      CloseHandle(file);
      return false;
    }
    if (!still_named(wide, file)) {
      CloseHandle(file);
      continue;
    }
    StoredEntries stored;
    bool written = read_stored(file, encoding, stored);
    if (written) {
      const BoardText text = update.text(stored);
      written = replace(path, wide, text.view()) || rewrite_in_place(file, text.view());
    }
    CloseHandle(file);  // and with it the lock
    return written;
  }
  return false;
}

}  // namespace tovamir
