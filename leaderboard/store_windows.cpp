// The store's steps on Windows, beneath the story in store.cpp: the board is
// written in place under a lock, never replaced. Every handle shares reading,
// writing and deleting and lives for one call only, so that no copy of the
// program keeps the board open while its pupil answers. The lock is on one
// byte far past the board's end, so that it never keeps anybody from reading
// the board itself (Windows locks are mandatory).

#include "leaderboard/store.h"
#include "leaderboard/environment.h"
#include "leaderboard/store_steps.h"

#include <windows.h>

#include <cstring>

#include "console/platform_windows.h"

namespace tovamir {

namespace {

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
      WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, value, -1, path, sizeof path, nullptr, &lost) ==
          0 ||
      lost)
    return "";
  return path;
}

namespace {

// An open handle, closed when its owner goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void close() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  void reset(HANDLE handle) {
    close();
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

HANDLE open_shared(const WidePath& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.text, access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileMark mark_of(const BY_HANDLE_FILE_INFORMATION& info) {
  FileMark mark;
  mark.volume = info.dwVolumeSerialNumber;
  mark.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  mark.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  mark.changed = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  return mark;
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

bool to_start(HANDLE file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

// The board opened by its path, with its lock.
class WindowsBoard final : public BoardSteps {
 public:
  explicit WindowsBoard(const char* path) : named_(wide_path(path, path_)) {}
  ~WindowsBoard() { let_go(); }
  WindowsBoard(const WindowsBoard&) = delete;
  WindowsBoard& operator=(const WindowsBoard&) = delete;

  // Made empty where it is missing (never emptying one that exists; a copy
  // that loses the race to make it opens the other's). Anything but a plain
  // disk file is refused, and so is a board to write that fopen(path, "w")
  // would refuse, even to an administrator, whom the file's permissions do
  // not stop.
  Opened open(Access access) override {
    let_go();
    if (!named_) return Opened::refused;
    const bool writing = access == Access::write;
    const DWORD attributes = GetFileAttributesW(path_.text);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return Opened::refused;
      const Handle made(open_shared(path_, GENERIC_WRITE, CREATE_NEW));
      return made.valid() || GetLastError() == ERROR_FILE_EXISTS ? Opened::look_again : Opened::refused;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))
      return Opened::refused;
    if (writing && (attributes & kNotForWriting)) return Opened::refused;
    file_.reset(open_shared(path_, writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING));
    if (!file_.valid()) return GetLastError() == ERROR_FILE_NOT_FOUND ? Opened::look_again : Opened::refused;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plain = GetFileType(file_.get()) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(file_.get(), &info) &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(writing && (info.dwFileAttributes & kNotForWriting));
    if (!plain) return Opened::refused;
    opened_ = mark_of(info);
    return Opened::board;
  }
  const FileMark& opened() const override { return opened_; }
  // Not here: a file open here keeps its name.
  bool has_a_name() override { return true; }
  bool look_at_path(FileMark& named) override {
    const Handle looked(open_shared(path_, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!looked.valid() || !GetFileInformationByHandle(looked.get(), &info)) return false;
    named = mark_of(info);
    return true;
  }

  // A file system without locks still gets its board read and written.
  Tried try_lock(Access access) override {
    const DWORD flags = (access == Access::write ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(file_.get(), flags, 0, 1, 0, &at)) {
      locked_ = true;
      return Tried::got;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Tried::busy;
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? Tried::got : Tried::failed;
  }
  std::int64_t milliseconds_now() override { return static_cast<std::int64_t>(GetTickCount64()); }
  void pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  bool rewind() override { return to_start(file_.get()); }
  std::int64_t read(char* buffer, std::size_t capacity) override {
    DWORD got = 0;
    const DWORD wanted = capacity > (1u << 16) ? (1u << 16) : static_cast<DWORD>(capacity);
    if (!ReadFile(file_.get(), buffer, wanted, &got, nullptr)) return -1;
    return got;
  }

  // Not here: nothing is held back on Windows.
  void hold_interruptions() override {}
  void let_interruptions_through() override {}
  // Not here: MoveFileExW cannot replace a file that a handle holds open,
  // and the lock needs the board's own handle held.
  bool may_replace() override { return false; }
  Replaced replace(std::string_view) override { return Replaced::refused; }
  bool write_in_place(std::string_view bytes) override {
    const HANDLE file = file_.get();
    return to_start(file) && write_all(file, bytes) && SetEndOfFile(file) && FlushFileBuffers(file);
  }

 private:
  // Lets go of the board and, where it was had, of its lock at once: closing
  // the handle would let the lock go too, but in its own time.
  void let_go() {
    if (locked_) {
      OVERLAPPED at{};
      at.OffsetHigh = kLockOffsetHigh;
      UnlockFileEx(file_.get(), 0, 1, 0, &at);
      locked_ = false;
    }
    file_.close();
  }

  WidePath path_{};
  bool named_;  // the path is one that a wide path can name
  Handle file_;
  bool locked_ = false;
  FileMark opened_;
};

}  // namespace

Loaded load_board(const char* path) {
  WindowsBoard board(path);
  return load_with(board);
}

bool update_board(const char* path, BoardUpdate& update) {
  WindowsBoard board(path);
  return update_with(board, update);
}

}  // namespace tovamir
