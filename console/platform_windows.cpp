// The Windows console: the only place that runs console commands or sleeps
// with the Windows kernel.

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/standard_output.h"

namespace tovamir {
namespace {

// Whether standard output is a console window, rather than a file or a pipe.
bool writes_to_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

class WindowsConsole final : public Console {
 public:
  WindowsConsole() : console_(writes_to_console()) {}

  void write(std::string_view text) override { output_.write(text); }
  // The commands' own output and status are of no concern. Output that is
  // not a console gets no commands: a transcript that reads line by line.
  void clear() override {
    if (console_)
      run("cls");
    else if (!output_.at_line_start())
      write("\n");
  }
  void colour() override {
    if (console_) run("color F0");
  }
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

  StandardOutput output_;
  const bool console_;
};

}  // namespace

int run_on_terminal(int (*session)(Console&)) {
  WindowsConsole console;
  const int status = session(console);
  std::fflush(stdout);
  return status;
}

}  // namespace tovamir
