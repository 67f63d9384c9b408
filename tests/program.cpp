/*
 * Forks a program onto a pseudo-terminal or a pair of pipes, types to it and collects what it
 * writes. Everything read is appended to one buffer by read_more, which the waiting and typing
 * methods call, so an offset into the output stays valid while the object lives. The quiz helpers
 * chain such offsets: wait for a question's line, type its answers, wait for the outcome and
 * search on from there. Once wait_exit has reaped the child, its process id is forgotten and its
 * resource usage can be read.
 */
#include "program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "question.h"
#include "texts.h"

namespace testing_support {

const char* program_path() { return TOVAMIR_PROGRAM; }

std::string preloadable(const std::string& library) {
  if (library.find_first_of(" :") == std::string::npos) return library;
  struct Link {
    std::filesystem::path folder;
    std::filesystem::path path;
    explicit Link(const std::string& to) {
      std::string pattern = (std::filesystem::temp_directory_path() / "tovamir-preload-XXXXXX").string();
      folder = ::mkdtemp(pattern.data());
      path = folder / std::filesystem::path(to).filename();
      std::filesystem::create_symlink(to, path);
    }
    ~Link() {
      // The overload with an error code does not throw for a failed removal, which in a destructor
      // would end the process.
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  };
  static const Link link(library);
  return link.path.string();
}

namespace {

// Runs in the child after the fork and never returns. It leaves by _exit, so that the exit
// handlers and unwritten stdio buffers copied from the tests do not run or appear twice. As in a
// shell, 126 tells of a failed set-up and 127 of a failed exec.
[[noreturn]] void become_program(const Program::Options& options) {
  if (chdir(options.directory.c_str()) != 0) _exit(126);
  if (options.term.empty())
    unsetenv("TERM");
  else
    setenv("TERM", options.term.c_str(), 1);
  // The board is the one in the test's folder unless the test names another,
  // never a class board that the environment of the tests names.
  unsetenv("TOVAMIR_BOARD");
  // Set after the removal above, so a TOVAMIR_BOARD that a test names itself is kept.
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  // As a shell starts it; the test ignores SIGPIPE for itself.
  signal(SIGPIPE, SIG_DFL);
  if (options.own_job) setpgid(0, 0);
  if (options.nonblocking_input) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  // Limits come before the change of user, since raising a hard limit needs root's privilege.
  for (const auto& [resource, value] : options.limits) {
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) _exit(126);
  }
  if (options.unprivileged && geteuid() == 0) {
    // The user changes last: after setuid the process may no longer change its groups.
    if (setgroups(options.groups.size(), options.groups.data()) != 0 || setgid(options.group) != 0 ||
        setuid(options.user) != 0)
      _exit(126);
  }
  if (options.command.empty()) {
    execl(program_path(), program_path(), static_cast<char*>(nullptr));
  } else {
    // execvp takes the words as char*: a copy of its own to point into.
    std::vector<std::string> words = options.command;
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
  }
  _exit(127);
}

}  // namespace

QuizScreen quiz_screen(std::string_view line_break) {
  const auto broken = [&](const std::string& text) {
    std::string made;
    for (const char c : text) made += c == '\n' ? std::string(line_break) : std::string(1, c);
    return made;
  };
  return {broken(" = \n"), broken(texts::kRight), texts::kMovingOn};
}

std::size_t type_course(Program& program, std::size_t from, std::string_view course, const QuizScreen& screen,
                        double seconds, Program::Clock::time_point* typed) {
  const std::size_t line_end = program.wait_for(screen.question_end, from, seconds);
  if (line_end == std::string::npos) return line_end;
  // The search is cut at this question's line, because last_question reads from the end and later
  // output may already have arrived.
  const auto question = last_question(std::string_view(program.output()).substr(0, line_end));
  if (!question) return std::string::npos;
  // Taken before the keys go out, so a pause measured from here cannot seem shorter than it was.
  if (typed != nullptr) *typed = Program::Clock::now();
  program.type(typed_for(course, question->answer()));
  return line_end;
}

std::vector<Answered> answer_quiz(Program& program, std::size_t from, const std::vector<std::string>& courses,
                                  const QuizScreen& screen, double seconds) {
  std::vector<Answered> answered;
  for (const std::string& course : courses) {
    Answered one{};
    one.question_end = type_course(program, from, course, screen, seconds, &one.typed);
    if (one.question_end == std::string::npos) break;
    one.outcome_end =
        program.wait_for(ends_right(course) ? screen.right : screen.moving_on, one.question_end, seconds);
    if (one.outcome_end == std::string::npos) break;
    answered.push_back(one);
    // Going on past the outcome keeps the same question from being found again.
    from = one.outcome_end;
  }
  return answered;
}

std::size_t answer_all_right(Program& program, std::string_view question_end, std::string_view verdict,
                             double seconds) {
  // The text for a missed question stays empty, as no course here ends in a miss.
  const QuizScreen screen{std::string(question_end), std::string(verdict), {}};
  const std::vector<Answered> answered =
      answer_quiz(program, 0, std::vector<std::string>(10, "r"), screen, seconds);
  return answered.size() == 10 ? answered.back().outcome_end : std::string::npos;
}

Program::Program(const Options& options) {
  // A program that ends early closes its input; that is for the test to see, not a signal.
  signal(SIGPIPE, SIG_IGN);
  if (options.terminal) {
    termios settings{};
    // The flags are replaced below; what stays is VMIN 1 and VTIME 0, which make a read under
    // raw_keys wait for a byte.
    cfmakeraw(&settings);
    // A cooked terminal as a pupil has it, without echo so the output is the program's alone.
    settings.c_iflag = ICRNL;
    // ONLCR turns each "\n" the program writes into "\r\n", which the texts waited for must match.
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ICANON | ISIG;
    if (options.raw_keys) settings.c_iflag = settings.c_lflag = 0;
    settings.c_cflag = CS8 | CREAD;
    // These are Ctrl-D and Ctrl-C: typed as bytes 4 and 3, they end the input or interrupt the
    // program, unless raw_keys is set.
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VINTR] = 3;
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    winsize size{24, 80, 0, 0};
    int master = -1;
    pid_ = forkpty(&master, nullptr, &settings, &size);
    if (pid_ == 0) become_program(options);
    // One descriptor serves both ways on a terminal; other methods compare the two to tell it from
    // pipes.
    input_ = output_fd_ = master;
  } else {
    int to_child[2], from_child[2];
    // Closed on exec but in the child's copies: a program started meanwhile
    // from another thread must not hold this one's input open.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      become_program(options);
    }
    close(to_child[0]);
    // While this copy of the writing end stayed open, reading the output would never meet its end.
    close(from_child[1]);
    input_ = to_child[1];
    output_fd_ = from_child[0];
  }
}

Program::~Program() {
  // Still positive only if wait_exit has not reaped the child; the waitpid then leaves no zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0 && input_ != output_fd_) close(input_);
  if (output_fd_ >= 0) close(output_fd_);
}

bool Program::read_more(double seconds) {
  if (output_fd_ < 0) return false;
  pollfd ready{output_fd_, POLLIN, 0};
  const int waited = poll(&ready, 1, static_cast<int>(seconds * 1000));
  if (waited <= 0) return false;
  char block[1 << 16];
  const ssize_t got = read(output_fd_, block, sizeof block);
  // Zero is the end of a pipe; a terminal whose other side has closed gives an error instead.
  // Callers see both as they see a timeout.
  if (got <= 0) return false;
  // Noted before the append, while the size is still the offset of the block's first byte.
  arrivals_.emplace_back(output_.size(), Clock::now());
  output_.append(block, static_cast<std::size_t>(got));
  return true;
}

std::size_t Program::wait_for(std::string_view text, std::size_t from, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Searched from `from` again after each read, since a text may be split between two blocks.
    const std::size_t found = output_.find(text, from);
    if (found != std::string::npos) return found + text.size();
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0 || !read_more(left)) return std::string::npos;
  }
}

void Program::type(std::string_view keys) {
  const int flags = fcntl(input_, F_GETFL);
  // A blocking write of more than the pipe has room for would stall here while the program itself
  // waits for its output to be read.
  fcntl(input_, F_SETFL, flags | O_NONBLOCK);
  while (!keys.empty()) {
    pollfd ready[2] = {{input_, POLLOUT, 0}, {output_fd_, POLLIN, 0}};
    const nfds_t count = output_fd_ >= 0 && output_fd_ != input_ ? 2 : 1;
    if (count == 1 && output_fd_ == input_) ready[0].events |= POLLIN;
    if (poll(ready, count, 10000) <= 0) break;
    const bool readable = (count == 2 ? ready[1].revents : ready[0].revents) & (POLLIN | POLLHUP);
    if (readable && !read_more(0)) {
      // On a terminal a failed read means the other side is gone; on pipes the program may close
      // its output and still take input.
      if (count == 1) break;
    }
    if (ready[0].revents & (POLLERR | POLLNVAL)) break;
    if (!(ready[0].revents & POLLOUT)) continue;
    const ssize_t wrote = write(input_, keys.data(), keys.size());
    if (wrote < 0 && errno == EAGAIN) continue;
    if (wrote <= 0) break;
    keys.remove_prefix(static_cast<std::size_t>(wrote));
  }
  fcntl(input_, F_SETFL, flags);
}

bool Program::wait_idle(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  const std::string stat_path = "/proc/" + std::to_string(pid_) + "/stat";
  int calm = 0;
  while (Clock::now() < deadline) {
    read_more(0.005);
    int queued = 0;
    ioctl(input_, FIONREAD, &queued);
    char state = '?';
    if (std::FILE* stat = std::fopen(stat_path.c_str(), "r")) {
      // The state follows the command name in parentheses.
      if (std::fscanf(stat, "%*d (%*[^)]) %c", &state) != 1) state = '?';
      std::fclose(stat);
    }
    // One look may catch a brief sleep between two steps, so five calm ones in a row are needed;
    // any other look starts the count again.
    calm = queued == 0 && state == 'S' ? calm + 1 : 0;
    if (calm >= 5) return true;
  }
  return false;
}

long Program::peak_memory_kib() const {
  // The entry is there only until the program is reaped; after wait_exit this gives -1, and
  // usage() has the peak.
  const std::string path = "/proc/" + std::to_string(pid_) + "/status";
  std::FILE* status = std::fopen(path.c_str(), "r");
  if (status == nullptr) return -1;
  long peak = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
  std::fclose(status);
  return peak;
}

void Program::close_input() {
  // The terminal's master also carried the output, so reading stops too; on pipes the output can
  // still be read.
  if (input_ == output_fd_) output_fd_ = -1;
  close(input_);
  input_ = -1;
}

int Program::wait_exit(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    const pid_t ended = wait4(pid_, &status, WNOHANG, &usage_);
    if (ended == pid_) {
      // The system may give the number to another process, which the destructor must not kill.
      pid_ = -1;
      // Whatever it wrote last is still in the pipe or the terminal.
      while (read_more(0.05)) {
      }
      // A program ended by SIGKILL, signal 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() > deadline) return -1;
    // Reading on lets a program blocked on a full pipe finish. The short sleep keeps the loop from
    // spinning once the output has ended and read_more fails at once.
    if (!read_more(0.02)) usleep(2000);
  }
}

Program::Clock::time_point Program::arrival(std::size_t offset) const {
  // Blocks are in order, so the last one starting at or before the offset wins: with blocks at 0
  // and 120, byte 119 has the first time and byte 120 the second.
  Clock::time_point when{};
  for (const auto& [start, time] : arrivals_)
    if (start <= offset) when = time;
  return when;
}

}  // namespace testing_support
