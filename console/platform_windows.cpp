// The Windows console: the only place that runs console commands or sleeps
// with the Windows kernel. The texts are GBK (code page 936) everywhere but on
// a console, which is given them as UTF-16, so that they read right whatever
// code page it is set to.

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/platform_windows.h"
#include "console/standard_output.h"

namespace tovamir {

const Encoding kConsoleEncoding = Encoding::gbk;
const unsigned kConsoleCodePage = 936;

namespace {

// The handle, when it is a console rather than a file or a pipe.
HANDLE console_handle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Text for a console, held until the next pause, read or command and then
// written in one call, as UTF-16 converted from GBK.
class ConsoleOutput {
 public:
  explicit ConsoleOutput(HANDLE console) : console_(console) {}

  void write(std::string_view text) {
    for (;;) {
      // What does not fit is cut at a whole character, so that no conversion
      // sees half of one, and waits for the flush.
      const std::size_t room = sizeof bytes_ - size_;
      const std::size_t piece =
          text.size() <= room ? text.size() : whole_chars_within(text, room, kConsoleEncoding);
      std::memcpy(bytes_ + size_, text.data(), piece);
      size_ += piece;
      text.remove_prefix(piece);
      if (text.empty()) return;
      flush();
    }
  }

  void flush() {
    if (size_ == 0) return;
    const int wide_size = MultiByteToWideChar(kConsoleCodePage, 0, bytes_, static_cast<int>(size_), wide_,
                                              static_cast<int>(sizeof bytes_));
    size_ = 0;
    for (int at = 0; at < wide_size;) {
      DWORD wrote = 0;
      if (!WriteConsoleW(console_, wide_ + at, static_cast<DWORD>(wide_size - at), &wrote, nullptr) || wrote == 0)
        return;
      at += static_cast<int>(wrote);
    }
  }

 private:
  HANDLE console_;
  char bytes_[4096];
  std::size_t size_ = 0;
  wchar_t wide_[sizeof bytes_];  // a GBK byte or two make one UTF-16 unit
};

// What a pupil types on a console, as GBK bytes: the word reader then takes
// names and full-width digits as it takes them from a pipe. A line with
// Ctrl-Z ends the input there, as the C library's reads end it.
class ConsoleInput {
 public:
  explicit ConsoleInput(HANDLE console) : console_(console) {}

  std::size_t read(char* buffer, std::size_t capacity) {
    if (ended_) return 0;
    wchar_t wide[1024];
    // A UTF-16 unit is at most two GBK bytes.
    const std::size_t most = capacity / 2 < 1024 ? capacity / 2 : 1024;
    DWORD got = 0;
    if (most == 0 || !ReadConsoleW(console_, wide, static_cast<DWORD>(most), &got, nullptr) || got == 0) return 0;
    for (DWORD i = 0; i < got; ++i) {
      if (wide[i] == 0x1A) {
        ended_ = true;
        got = i;
      }
    }
    if (got == 0) return 0;
    const int bytes = WideCharToMultiByte(kConsoleCodePage, 0, wide, static_cast<int>(got), buffer,
                                          static_cast<int>(capacity), nullptr, nullptr);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
  }

 private:
  HANDLE console_;
  bool ended_ = false;
};

// The console's colours as the program found them: `color F0` sets every
// cell's, and the prompt after the program would be black on bright white.
// Given back as `color` gives them, to every cell and to the text after.
class ConsoleColours {
 public:
  explicit ConsoleColours(HANDLE console) : console_(console) {
    CONSOLE_SCREEN_BUFFER_INFO found{};
    saved_ = console != nullptr && GetConsoleScreenBufferInfo(console, &found);
    attributes_ = found.wAttributes;
  }

  void give_back() const {
    CONSOLE_SCREEN_BUFFER_INFO now{};
    if (!saved_ || !GetConsoleScreenBufferInfo(console_, &now)) return;
    const DWORD cells = static_cast<DWORD>(now.dwSize.X) * static_cast<DWORD>(now.dwSize.Y);
    DWORD filled = 0;
    FillConsoleOutputAttribute(console_, attributes_, cells, COORD{0, 0}, &filled);
    SetConsoleTextAttribute(console_, attributes_);
  }

 private:
  HANDLE console_;
  bool saved_;
  WORD attributes_;
};

class WindowsConsole final : public Console {
 public:
  WindowsConsole()
      : output_console_(console_handle(STD_OUTPUT_HANDLE)),
        input_console_(console_handle(STD_INPUT_HANDLE)),
        colours_(output_console_),
        console_output_(output_console_),
        console_input_(input_console_) {}

  void write(std::string_view text) override {
    if (output_console_ != nullptr)
      console_output_.write(text);
    else
      output_.write(text);
  }
  // The commands' own output and status are of no concern. Output that is
  // not a console gets no commands: a transcript that reads line by line.
  void clear() override {
    if (output_console_ != nullptr)
      run("cls");
    else if (!output_.at_line_start())
      write("\n");
  }
  void colour() override {
    if (output_console_ != nullptr) run("color F0");
  }
  void pause(int milliseconds) override {
    flush();
    Sleep(static_cast<DWORD>(milliseconds));
  }
  Encoding encoding() const override { return kConsoleEncoding; }

  void flush() {
    if (output_console_ != nullptr)
      console_output_.flush();
    else
      std::fflush(stdout);
  }
  // The console as it was found, once the program's text is out.
  void finish() {
    flush();
    colours_.give_back();
  }

 private:
  void run(const char* command) {
    flush();
    std::system(command);
  }

  std::size_t read_raw(char* buffer, std::size_t capacity) override {
    flush();
    if (input_console_ != nullptr) return console_input_.read(buffer, capacity);
    const unsigned wanted = capacity > 1u << 16 ? 1u << 16 : static_cast<unsigned>(capacity);
    const int got = _read(_fileno(stdin), buffer, wanted);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  const HANDLE output_console_;
  const HANDLE input_console_;
  const ConsoleColours colours_;
  StandardOutput output_;
  ConsoleOutput console_output_;
  ConsoleInput console_input_;
};

}  // namespace

int run_on_terminal(int (*session)(Console&)) {
  WindowsConsole console;
  const int status = session(console);
  console.finish();
  return status;
}

}  // namespace tovamir
