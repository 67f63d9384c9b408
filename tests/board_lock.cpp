// For the Windows tests: holds the board's rewrite lock as the Windows store
// takes it (one byte far past the board's end), so that a test can show what a
// recording does while another copy holds it. Says "locked" once it holds the
// lock, lets it go when a line is typed or the input ends, then says
// "unlocked".

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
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
