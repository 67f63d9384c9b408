// The POSIX terminal: the only place that knows terminal control sequences
// (ECMA-48).

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console.h"

namespace tovamir {
namespace {

// Control sequences only for a terminal that understands them.
bool wants_control_sequences() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// Sleeps until a deadline on the monotonic clock, so a signal or a clock step
// never makes a pause shorter than asked.
void sleep_for(int milliseconds) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

class Terminal final : public Console {
 public:
  Terminal() : controls_(wants_control_sequences()) {
    // One write per screen: the output is flushed before every wait.
    static char output[1 << 14];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
  }

  void write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // Cursor home, erase the screen, erase the scrollback, as clear(1) does.
  void clear() override { send("\033[H\033[2J\033[3J"); }
  // Black on bright white, then the blank screen repainted in it.
  void colour() override { send("\033[30;107m\033[2J"); }
  void pause(int milliseconds) override {
    std::fflush(stdout);
    sleep_for(milliseconds);
  }
  Encoding encoding() const override { return Encoding::utf8; }

  // Leaves the terminal in its normal colours, the shell prompt on a line of its own.
  void restore() {
    if (input_ended()) send("\n");
    send("\033[0m");
    std::fflush(stdout);
  }

 private:
  void send(std::string_view sequence) {
    if (controls_) write(sequence);
  }

  std::size_t read_raw(char* buffer, std::size_t capacity) override {
    std::fflush(stdout);
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return 0;
    }
  }

  bool controls_;
};

}  // namespace

int run_on_terminal(int (*session)(Console&)) {
  Terminal terminal;
  const int status = session(terminal);
  terminal.restore();
  return status;
}

}  // namespace tovamir
