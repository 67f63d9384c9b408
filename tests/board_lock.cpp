// For the Windows tests: holds the board's rewrite lock as the Windows store
// takes it (one byte far past the board's end), so that a test can show what a
// recording does while another copy holds it. Says "locked" once it holds the
// lock, lets it go when a line is typed or the input ends, then says
// "unlocked". With --no-write-sharing it takes no lock but holds the board
// open to read and write, sharing it for reading only, as a spreadsheet holds
// the file it shows: it says "held", and "let go" when it closes it.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int hold_without_write_sharing(const char* path) {
  const HANDLE board = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (board == INVALID_HANDLE_VALUE) return 1;
  std::puts("held");
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) line[0] = '\0';
  CloseHandle(board);
  std::puts("let go");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--no-write-sharing") == 0) return hold_without_write_sharing(argv[2]);
  if (argc != 2) return 2;
  const HANDLE board = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (board == INVALID_HANDLE_VALUE) return 1;
  // Where leaderboard/store_windows.cpp keeps the lock.
  OVERLAPPED at{};
  at.OffsetHigh = 0x40000000;
  if (!LockFileEx(board, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return 1;
  std::puts("locked");
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) line[0] = '\0';
  UnlockFileEx(board, 0, 1, 0, &at);
  CloseHandle(board);
  std::puts("unlocked");
  return 0;
}
