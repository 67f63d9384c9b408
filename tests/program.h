#pragma once
// Runs the real program in a pseudo-terminal (or on pipes), types into it and
// reads what it shows, with the time each piece of output arrived.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class Program {
 public:
  struct Options {
    std::string directory;           // the working directory
    bool terminal = true;            // a pseudo-terminal, else pipes
    std::string term = "xterm";      // TERM; "" leaves it unset
    bool unprivileged = false;       // run as `user` and `group` when started as root
    uid_t user = 65534;              // nobody
    gid_t group = 65534;             // nogroup
    std::vector<gid_t> groups;       // and the supplementary groups of `user`: none unless named
    bool nonblocking_input = false;  // standard input opened O_NONBLOCK
    // A job of its own, as a shell starts one, so that SIGTSTP stops it: the
    // kernel drops it for the session leader on a pseudo-terminal.
    bool own_job = false;
    bool raw_keys = false;             // on a terminal, keys passed on as typed: no line editing, CR kept
    std::vector<std::string> command;  // empty: the program itself
    std::vector<std::pair<std::string, std::string>> environment;  // added to ours
    std::vector<std::pair<int, rlim_t>> limits;                    // setrlimit before the program starts
  };
  using Clock = std::chrono::steady_clock;

  explicit Program(const Options& options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Waits until `text` has appeared after offset `from`; returns the offset
  // just past it, or npos after `seconds` without it.
  std::size_t wait_for(std::string_view text, std::size_t from = 0, double seconds = 10);
  // Types `keys`, reading the program's output meanwhile so neither side stalls.
  void type(std::string_view keys);
  pid_t pid() const { return pid_; }
  // Waits until the program has taken all that was typed and sleeps in a read.
  bool wait_idle(double seconds = 10);
  // The program's peak resident memory so far (VmHWM), in KiB; -1 if unknown.
  long peak_memory_kib() const;
  // Closes the program's input (pipes) or the terminal's master side.
  void close_input();
  // Waits for the program to end; its exit status (128 plus the signal if a
  // signal ended it), or -1 if it did not end in time.
  int wait_exit(double seconds = 10);

  const std::string& output() const { return output_; }
  // What the ended program used: CPU times and peak memory (ru_maxrss, KiB).
  const rusage& usage() const { return usage_; }
  // When the byte at `offset` arrived.
  Clock::time_point arrival(std::size_t offset) const;

 private:
  bool read_more(double seconds);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_fd_ = -1;
  std::string output_;
  rusage usage_{};
  std::vector<std::pair<std::size_t, Clock::time_point>> arrivals_;
};

// The program under test.
const char* program_path();

// `library` as LD_PRELOAD can name it. The dynamic loader splits that list
// at spaces and colons, so a path holding either (a clone in "My projects")
// is given as a link in the temporary folder, made on first use and removed
// at exit; the tests preload one library, the shim.
std::string preloadable(const std::string& library);

// What a quiz shows where the program runs: line breaks and encoding differ.
struct QuizScreen {
  std::string question_end;  // what ends a question's line
  std::string right;         // the verdict on a right answer
  std::string moving_on;     // what ends a missed question
};
// The UTF-8 texts, with `line_break` as the program's output arrives here:
// "\n" on pipes, "\r\n" through a terminal.
QuizScreen quiz_screen(std::string_view line_break);

// One question answered: where its line ended, when its keys were typed and
// where the outcome (the right verdict, or the end of a missed question) ended.
struct Answered {
  std::size_t question_end;
  Program::Clock::time_point typed;
  std::size_t outcome_end;
};

// Waits up to `seconds` for a question after `from` and types all that
// `course` (question.h) takes at once; the offset just past the question's
// line, or npos if none came.
std::size_t type_course(Program& program, std::size_t from, std::string_view course, const QuizScreen& screen,
                        double seconds = 10, Program::Clock::time_point* typed = nullptr);

// Answers the questions after `from`, one course each, waiting for each
// question and its outcome; stops early at one that does not come.
std::vector<Answered> answer_quiz(Program& program, std::size_t from, const std::vector<std::string>& courses,
                                  const QuizScreen& screen, double seconds = 10);

// Answers ten questions right, whose lines end in `question_end`, waiting
// up to `seconds` for each line and each `verdict`. Returns the offset just
// past the last verdict, or npos if one did not come.
std::size_t answer_all_right(Program& program, std::string_view question_end, std::string_view verdict,
                             double seconds = 10);

}  // namespace testing_support
