// The POSIX terminal: the only place that knows terminal control sequences
// (ECMA-48).

#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/console.h"
#include "console/standard_output.h"

namespace tovamir {

const Encoding kConsoleEncoding = Encoding::utf8;

namespace {

// Control sequences only for a terminal that understands them.
bool wants_control_sequences() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// Sleeps until `deadline` on the monotonic clock, interrupted or not.
#if defined(__APPLE__)
// macOS has no clock_nanosleep: nanosleep for what is left, measured again
// on the monotonic clock after each interruption.
void sleep_until(const timespec& deadline) {
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += 1000000000L;
    }
    if (left.tv_sec < 0 || (left.tv_sec == 0 && left.tv_nsec == 0)) return;
    nanosleep(&left, nullptr);
  }
}
#else
void sleep_until(const timespec& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}
#endif

// Waits until standard input has something to read; false on an error.
bool wait_for_input() {
#if defined(__APPLE__)
  // macOS's poll does not take terminals; select does.
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(STDIN_FILENO, &ready);
  return select(STDIN_FILENO + 1, &ready, nullptr, nullptr, nullptr) >= 0 || errno == EINTR;
#else
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  return poll(&ready, 1, -1) >= 0 || errno == EINTR;
#endif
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
  sleep_until(deadline);
}

class Terminal final : public Console {
 public:
  Terminal() : controls_(wants_control_sequences()) {}

  void write(std::string_view text) override { output_.write(text); }
  // On the alternate screen, entered at the first clear, so that the shell's
  // screen and its scrollback are left as they were: cursor home, erase the
  // screen. Without control sequences, a transcript that reads line by line.
  void clear() override {
    if (!controls_) {
      if (!output_.at_line_start()) write("\n");
      return;
    }
    if (!alternate_) std::fputs("\033[?1049h", stdout);
    alternate_ = true;
    std::fputs("\033[H\033[2J", stdout);
  }
  // Black on bright white, then the blank screen repainted in it.
  void colour() override { send("\033[30;107m\033[2J"); }
  void pause(int milliseconds) override {
    std::fflush(stdout);
    sleep_for(milliseconds);
  }
  Encoding encoding() const override { return kConsoleEncoding; }

  // Normal colours and the shell's own screen back, cursor where it was; the
  // last thing written, so nothing lands on the shell's screen after it.
  void restore() {
    if (alternate_) std::fputs("\033[0m\033[?1049l", stdout);
    alternate_ = false;
    std::fflush(stdout);
  }

 private:
  void send(const char* sequence) {
    if (controls_) std::fputs(sequence, stdout);
  }

  // Waits for input on a standard input left non-blocking by whoever ran us,
  // rather than taking "nothing yet" for the end of the input.
  std::size_t read_raw(char* buffer, std::size_t capacity) override {
    std::fflush(stdout);
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!wait_for_input()) return 0;
      } else if (errno != EINTR) {
        return 0;
      }
    }
  }

  StandardOutput output_;
  const bool controls_;
  bool alternate_ = false;
};

}  // namespace

int run_on_terminal(int (*session)(Console&)) {
  Terminal terminal;
  const int status = session(terminal);
  terminal.restore();
  return status;
}

}  // namespace tovamir
