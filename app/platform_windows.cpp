// The Windows console and file system: the only place that runs console
// commands or calls the Windows kernel.

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "files.h"

namespace tovamir {
namespace {

class WindowsConsole final : public Console {
 public:
  WindowsConsole() {
    // One write per screen: the output is flushed before every wait and command.
    static char output[1 << 14];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
  }

  void write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // The commands' own output and status are of no concern.
  void clear() override { run("cls"); }
  void colour() override { run("color F0"); }
  void pause(int milliseconds) override {
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(milliseconds));
  }
  Encoding encoding() const override { return Encoding::gbk; }

 private:
  static void run(const char* command) {
    std::fflush(stdout);
    std::system(command);
  }

  std::size_t read_raw(char* buffer, std::size_t capacity) override {
    std::fflush(stdout);
    const unsigned wanted = capacity > 1u << 16 ? 1u << 16 : static_cast<unsigned>(capacity);
    const int got = _read(_fileno(stdin), buffer, wanted);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const int wrote = _write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// The path in the wide form that the kernel's file calls take.
bool wide_path(const char* path, wchar_t (&wide)[MAX_PATH]) {
  return MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) > 0;
}

}  // namespace

int run_on_terminal(int (*session)(Console&)) {
  WindowsConsole console;
  const int status = session(console);
  std::fflush(stdout);
  return status;
}

StoredFile::StoredFile(const char* path) {
  stream_ = std::fopen(path, "r");
  if (stream_ != nullptr) {
    // Read straight into the caller's block, with no buffer of its own.
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    state_ = State::readable;
    return;
  }
  if (errno != ENOENT) {
    state_ = State::unreadable;
    return;
  }
  // Only what is missing is created: never an existing file emptied.
  const int created = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
  if (created >= 0) _close(created);
  state_ = created < 0 && errno == EEXIST ? State::unreadable : State::absent;
}

bool replace_file(const char* path, std::string_view bytes) {
  char temporary[MAX_PATH];
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::snprintf(temporary, sizeof temporary, "%s.%d.%u.tmp", path, _getpid(), attempt);
    fd = _open(temporary, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool written = write_all(fd, bytes) && _commit(fd) == 0;
  written = _close(fd) == 0 && written;
  wchar_t from[MAX_PATH], to[MAX_PATH];
  // rename does not replace an existing file here; MoveFileEx does, in one step.
  const bool moved = written && wide_path(temporary, from) && wide_path(path, to) &&
                     MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!moved) _unlink(temporary);
  return moved;
}

}  // namespace tovamir
