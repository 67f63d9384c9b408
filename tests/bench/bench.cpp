// make bench: what each step of Tovamir costs, against the floor (/bin/true)
// and the peer a user would otherwise pick (BSD arithmetic). Instruction
// counts come from callgrind; times are medians; memory is peak RSS.

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "leaderboard/store.h"
#include "program.h"
#include "shim.h"
#include "texts.h"
#include "waits.h"

namespace {

using testing_support::kBoardFile;
using testing_support::Program;
using testing_support::write_file;
namespace texts = testing_support::texts;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One printed line of the report. The figures arrive already formatted, while met is worked out
// from the unrounded values, so a ratio printed as 1.200 can still be a miss.
struct Row {
  std::string metric, ours, reference, ratio, goal;
  bool met;
};
// Filled by the steps as they run and printed in that order. main also takes its exit status from
// it.
std::vector<Row> table;

// The format must take exactly one double, so counts and KiB figures are converted on the way in.
// Text beyond 63 characters is cut off.
std::string fmt(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper of the two middle values: of 12 samples, the seventh smallest. No samples give 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A step that did not go as it must makes every figure after it meaningless.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "bench: %s failed\n", what);
  std::exit(1);
}

// The path is the same on each run, so whatever an earlier run left there, a stored board
// included, is deleted first.
fs::path scratch_directory(const std::string& name) {
  const fs::path path = fs::temp_directory_path() / ("tovamir-bench-" + name);
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

// Options for a run on pipes instead of a terminal. Callers leave the command empty to measure
// Tovamir itself.
Program::Options piped(const fs::path& directory, std::vector<std::string> command = {}) {
  Program::Options options;
  options.directory = directory.string();
  options.terminal = false;
  options.command = std::move(command);
  return options;
}

// The environment every count runs in, and nothing else: each variable
// costs a program some 545 instructions at start, so the start-up figures
// would move with the size of whoever's environment runs the benchmark.
constexpr const char* kFixedPath = "PATH=/usr/bin:/bin";

// `program` in that environment at the same addresses each run (setarch -R):
// with them drawn at random, a run's peak of memory moves by some 100 KiB
// with the pages that the placing of the stack and the libraries touches.
std::vector<std::string> fixed_session(const std::string& program) {
  utsname machine{};
  uname(&machine);
  return {"setarch", machine.machine, "-R", "env", "-i", kFixedPath, program};
}

// Instructions that `command` executes with `input`, counted by callgrind.
double instructions(std::vector<std::string> command, const std::string& input, const fs::path& directory) {
  const fs::path out = directory / "callgrind.out";
  // No figure read from an earlier count's file.
  fs::remove(out);
  std::vector<std::string> full = {
      "env", "-i", kFixedPath, "valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + out.string()};
  full.insert(full.end(), command.begin(), command.end());
  Program program(piped(directory, full));
  program.type(input);
  program.close_input();
  program.wait_exit(600);
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
      return std::atof(line.c_str() + line.find(':') + 1);
  require(false, ("counting the instructions of " + command[0]).c_str());
  return -1;
}

// Peak memory (VmHWM) of a run, read once it has taken `input` and waits for
// more; `last` then ends it.
long peak_of(const Program::Options& options, const std::string& input, const std::string& last) {
  Program program(options);
  program.type(input);
  // Without this wait the peak could be read before the input had been worked through, and would
  // come out too low.
  require(program.wait_idle(120), "the program waiting for input");
  // Has to be read while the process still lives: the kernel's VmHWM figure is gone once it has
  // exited.
  const long peak = program.peak_memory_kib();
  require(peak > 0, "reading the peak memory");
  if (last.empty())
    program.close_input();
  else
    program.type(last);
  program.wait_exit(600);
  return peak;
}

// The hardened program binds its imports from the C library at start (-z
// now), some 566 instructions each: about a quarter of /bin/true's start on
// top of it, which only a static link would save. Built without the
// hardening, it starts as a small C program does.
void startup(const char* unhardened) {
  const fs::path directory = scratch_directory("startup");
  const double ours = instructions({testing_support::program_path()}, "3\n", directory);
  const double plain = instructions({unhardened}, "3\n", directory);
  const double floor = instructions({"/bin/true"}, "", directory);
  const double peer = instructions({ARITHMETIC}, "", directory);
  table.push_back({"1. start, menu, quit: instructions", fmt("%.0f", ours), fmt("%.0f true", floor),
                   fmt("%.3f", ours / floor), "<= 1.30", ours <= 1.30 * floor});
  table.push_back({"   against arithmetic at end of input", fmt("%.0f", ours), fmt("%.0f arith", peer),
                   fmt("%.3f", ours / peer), "<= 1.05", ours <= 1.05 * peer});
  table.push_back({"   built with TOVAMIR_HARDEN=OFF", fmt("%.0f", plain), fmt("%.0f true", floor),
                   fmt("%.3f", plain / floor), "<= 1.05", plain <= 1.05 * floor});
}

// A whole quiz in a pseudo-terminal with real pauses: the costs the pupil could feel.
//
// A pause is bounded from the program's side: it starts after the answer was
// typed, and the next screen arrives here no earlier than it was written, so
// "next screen arrived - answer typed" is never less than the pause; a busy
// machine can lengthen that figure, never shorten it. The pause after the
// grade follows the last question's, so its bound runs over both; the one
// after the name runs from the name typed. The overshoot, that bound less
// what was asked, is an upper bound of the real one.
void quiz_on_a_terminal() {
  const fs::path directory = scratch_directory("quiz");
  Program::Options options;
  options.directory = directory.string();
  const auto start = Clock::now();
  Program program(options);
  const std::string& clear = texts::kClear;
  const testing_support::QuizScreen screen = testing_support::quiz_screen("\r\n");
  std::vector<double> latencies, overshoots;
  bool never_short = true;
  using namespace testing_support::waits;
  const auto pause_until = [&](Clock::time_point typed, std::size_t next_screen, std::chrono::milliseconds pause) {
    const double bound = std::chrono::duration<double, std::milli>(program.arrival(next_screen) - typed).count();
    const double asked = std::chrono::duration<double, std::milli>(pause).count();
    overshoots.push_back(bound - asked);
    never_short = never_short && bound >= asked;
  };
  require(program.wait_for(texts::kChoose) != std::string::npos, "the menu");
  program.type("1\n");
  std::vector<std::string> courses(10, "r");
  courses[9] = "www";
  const auto answered = testing_support::answer_quiz(program, 0, courses, screen);
  require(answered.size() == 10, "ten questions answered");
  const std::string all_done = texts::on_terminal(texts::kAllDone);
  const std::size_t closing = program.wait_for(all_done, answered.back().outcome_end);
  require(closing != std::string::npos, "the closing line");
  for (std::size_t question = 0; question < 10; ++question) {
    const testing_support::Answered& one = answered[question];
    const std::size_t verdict = program.output().find("\r\n", one.question_end);
    latencies.push_back(std::chrono::duration<double, std::milli>(program.arrival(verdict) - one.typed).count());
    const std::size_t next =
        question < 9 ? program.output().find(clear, one.outcome_end) : closing - all_done.size();
    pause_until(one.typed, next, courses[question] == "r" ? kAfterQuestion : kAfterReveal + kAfterQuestion);
  }
  const std::string offered = texts::on_terminal(texts::kOffer);
  const std::size_t offer = program.wait_for(offered, closing);
  require(offer != std::string::npos, "the offer");
  pause_until(answered.back().typed + kAfterReveal + kAfterQuestion, offer - offered.size(), kAfterGrade);
  const auto named = Clock::now();
  program.type("1\nLily\n");
  const std::size_t recorded = program.wait_for(texts::kRecorded, offer);
  const std::size_t menu = program.wait_for(clear, recorded);
  require(menu != std::string::npos, "the menu after the recording");
  pause_until(named, menu - clear.size(), kAfterRecording);
  require(program.wait_for(texts::kChoose, menu) != std::string::npos, "the menu's prompt");
  program.type("3\n");
  require(program.wait_exit(30) == 0, "the quiz's end");
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const rusage& used = program.usage();
  const double cpu =
      used.ru_utime.tv_sec + used.ru_utime.tv_usec / 1e6 + used.ru_stime.tv_sec + used.ru_stime.tv_usec / 1e6;
  table.push_back({"2. whole quiz: CPU time / wall time", fmt("%.4f s", cpu), fmt("%.1f s wall", wall),
                   fmt("%.4f %%", 100 * cpu / wall), "< 0.1 %", cpu > 0 && cpu / wall < 0.001});
  table.push_back({"3. pauses: median overshoot (12 pauses)", fmt("%.3f ms", median(overshoots)),
                   never_short ? "none short" : "some short", "-", "< 2 ms, none short",
                   overshoots.size() == 12 && median(overshoots) < 2 && never_short});
  table.push_back({"4. answer to verdict: median", fmt("%.3f ms", median(latencies)), "-", "-", "< 1 ms",
                   median(latencies) < 1});
}

// Boards as large as the store reads: it reads none further. A token that
// long is discarded in about a millisecond, less than the program's start
// varies from run to run, so no rate of discarding is measured.
void listing_with_large_files() {
  const fs::path directory = scratch_directory("listing");
  const fs::path board = directory / kBoardFile;
  const std::string input = "2\nx\n3\n";
  const std::size_t size = tovamir::kMostBoardBytes;
  const std::string mib = fmt("%.0f MiB", size / double(1u << 20));

  // The same entries in both files: only the size differs.
  const std::string entry = "42 Someone ";
  std::string small;
  while (small.size() + entry.size() <= 100) small += entry;
  small.resize(100, ' ');
  write_file(board, small);
  const double small_ir = instructions({testing_support::program_path()}, input, directory);
  const long small_peak = peak_of(piped(directory), "2\nx\n", "3\n");

  std::string entries;
  while (entries.size() < size) entries += entry;
  entries.resize(size);
  write_file(board, entries);
  const double entries_ir = instructions({testing_support::program_path()}, input, directory);
  const long entries_peak = peak_of(piped(directory), "2\nx\n", "3\n");

  write_file(board, "0 " + std::string(size - 2, 'a'));
  const long token_peak = peak_of(piped(directory), "2\nx\n", "3\n");
  fs::remove(board);

  table.push_back({"5. listing, " + mib + " of entries: instructions", fmt("%.0f", entries_ir),
                   fmt("%.0f 100 B", small_ir), fmt("%.3f", entries_ir / small_ir), "<= 1.05",
                   entries_ir <= 1.05 * small_ir});
  table.push_back({"   peak memory, " + mib + " token", fmt("%.0f KiB", token_peak),
                   fmt("%.0f KiB 100 B", small_peak), fmt("%+.0f KiB", token_peak - small_peak), "<= +1024 KiB",
                   token_peak - small_peak <= 1024});
  table.push_back({"   peak memory, " + mib + " of entries", fmt("%.0f KiB", entries_peak),
                   fmt("%.0f KiB 100 B", small_peak), fmt("%+.0f KiB", entries_peak - small_peak), "<= +1024 KiB",
                   entries_peak - small_peak <= 1024});
}

// A quiz answered right from the screen, recorded under `name`; pauses skipped.
// With `quick` false, the real pauses and no shim in the program.
long session_peak(const fs::path& directory, const std::string& name, const std::string& listing_word,
                  bool quick = true) {
  fs::remove(directory / kBoardFile);
  Program program(quick ? testing_support::quick_program(directory)
                        : piped(directory, fixed_session(testing_support::program_path())));
  program.type("1\n");
  const auto answered = testing_support::answer_quiz(program, 0, std::vector<std::string>(10, "r"),
                                                     testing_support::quiz_screen("\n"));
  require(answered.size() == 10, "ten questions answered");
  require(program.wait_for(texts::kOffer, answered.back().outcome_end) != std::string::npos, "the offer");
  program.type("1\n" + name + "\n2\n" + listing_word + "\n");
  require(program.wait_idle(60), "the program waiting at the menu");
  const long peak = program.peak_memory_kib();
  require(peak > 0, "reading the peak memory");
  program.type("3\n");
  require(program.wait_exit(60) == 0, "the session's end");
  return peak;
}

// The median of `runs` peaks of memory, each measured by `peak` (given the
// run's number) side by side: one run's peak varies by some 100 KiB with the
// pages of the C library that the kernel maps around each one touched.
long median_peak(int runs, const std::function<long(int)>& peak) {
  std::vector<double> peaks(runs);
  std::vector<std::thread> threads;
  for (int run = 0; run < runs; ++run) threads.emplace_back([&, run] { peaks[run] = peak(run); });
  for (std::thread& thread : threads) thread.join();
  return long(median(peaks));
}

// Whole sessions as a pupil has them, pauses and all, against the peer's,
// both in the fixed environment: the shim that skips the pauses elsewhere
// has pages of its own.
void whole_sessions() {
  const long ours = median_peak(7, [](int run) {
    return session_peak(scratch_directory("session-" + std::to_string(run)), "a", "a", false);
  });
  std::string answers;
  for (int i = 0; i < 20; ++i) answers += std::to_string(i) + "\n";
  const long peer = median_peak(7, [&](int run) {
    return peak_of(piped(scratch_directory("peer-" + std::to_string(run)), fixed_session(ARITHMETIC)), answers,
                   "");
  });
  table.push_back({"7. whole session: peak memory (median of 7)", fmt("%.0f KiB", double(ours)),
                   fmt("%.0f KiB arith", double(peer)), fmt("%.3f", double(ours) / peer), "<= 1", ours <= peer});
}

void huge_words_and_sessions() {
  const fs::path directory = scratch_directory("words");
  const std::string huge(64u << 20, 'w');
  const long one = session_peak(directory, "a", "a");
  const long as_name = session_peak(directory, huge, "a");
  const long at_listing = session_peak(directory, "a", huge);
  table.push_back({"6. 64 MiB word as a name: peak memory", fmt("%.0f KiB", as_name),
                   fmt("%.0f KiB 1 letter", one), fmt("%+.0f KiB", as_name - one), "<= +1024 KiB",
                   as_name - one <= 1024});
  table.push_back({"   64 MiB word at the listing's prompt", fmt("%.0f KiB", at_listing),
                   fmt("%.0f KiB 1 letter", one), fmt("%+.0f KiB", at_listing - one), "<= +1024 KiB",
                   at_listing - one <= 1024});
}

}  // namespace

// bench UNHARDENED: UNHARDENED is the program built with -DTOVAMIR_HARDEN=OFF.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench PROGRAM-BUILT-WITH-TOVAMIR_HARDEN=OFF\n");
    return 2;
  }
  if (access(argv[1], X_OK) != 0) {
    std::fprintf(stderr, "bench: no program at %s\n", argv[1]);
    return 1;
  }
  // Measured against a reference that must be there: without it the
  // comparisons would wait on a program that never answers.
  for (const char* needed : {ARITHMETIC, "/usr/bin/valgrind"}) {
    if (access(needed, X_OK) != 0) {
      std::fprintf(stderr, "make bench needs %s (Debian packages valgrind bsdgames)\n", needed);
      return 1;
    }
  }
  startup(fs::absolute(argv[1]).c_str());
  listing_with_large_files();
  huge_words_and_sessions();
  quiz_on_a_terminal();
  whole_sessions();

  std::printf("%-45s %-14s %-20s %-12s %-20s %s\n", "metric", "Tovamir", "reference", "ratio", "goal", "met");
  for (const Row& row : table)
    std::printf("%-45s %-14s %-20s %-12s %-20s %s\n", row.metric.c_str(), row.ours.c_str(), row.reference.c_str(),
                row.ratio.c_str(), row.goal.c_str(), row.met ? "yes" : "NO");
  std::printf("(%ld cores)\n", sysconf(_SC_NPROCESSORS_ONLN));
  // make bench fails when a goal is missed.
  const bool all_met = std::all_of(table.begin(), table.end(), [](const Row& row) { return row.met; });
  return all_met ? 0 : 1;
}
