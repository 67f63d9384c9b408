// A recording killed as it enters each of its system calls in turn, from the
// read of the pupil's name to the write of "已记录". strace counts the calls of
// each name, so a kill lands on the same call while the program makes the
// same calls. The recordings lengthen their boards, where a write in place
// could leave bytes of neither board.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "faults.h"

namespace {

using testing_support::kBoardFile;
using testing_support::kTemporaryFile;
using testing_support::names_in;
using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::write_file;
namespace texts = testing_support::texts;

// The second the quiz starts at: every question's answer is known ahead.
constexpr long long kClock = 1'798'000'000;

// The calls in an strace log, one a line: not the signals, not the end.
std::vector<std::string> calls_in(const std::filesystem::path& log) {
  std::vector<std::string> calls;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("+++", 0) != 0 && line.rfind("---", 0) != 0) calls.push_back(line);
  return calls;
}

std::string name_of(const std::string& call) { return call.substr(0, call.find('(')); }

// `text` as strace -xx shows it among a call's arguments.
std::string as_traced(std::string_view text) {
  std::string traced;
  for (const unsigned char byte : text) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    traced += escaped;
  }
  return traced;
}

// The first call from `from` on that begins with `start` and holds `text`; npos if none.
std::size_t find_call(const std::vector<std::string>& calls, std::string_view start, std::string_view text,
                      std::size_t from = 0) {
  for (std::size_t at = from; at < calls.size(); ++at)
    if (calls[at].rfind(start, 0) == 0 && calls[at].find(as_traced(text)) != std::string::npos) return at;
  return std::string::npos;
}

// How many calls of its name the call at `at` is, counting from the first.
int nth_of(const std::vector<std::string>& calls, std::size_t at) {
  int nth = 0;
  for (std::size_t call = 0; call <= at; ++call) nth += name_of(calls[call]) == name_of(calls[at]);
  return nth;
}

// Where the `nth` call named `name` is; the end if there is none.
std::size_t nth_call(const std::vector<std::string>& calls, const std::string& name, int nth) {
  for (std::size_t call = 0; call < calls.size(); ++call)
    if (name_of(calls[call]) == name && --nth == 0) return call;
  return calls.size();
}

// `text` with its bytes outside printable ASCII shown as codes, for a message.
std::string visible(std::string_view text) {
  std::string shown;
  for (const unsigned char byte : text)
    shown += byte >= ' ' && byte < 0x7f ? std::string(1, char(byte)) : "<" + std::to_string(byte) + ">";
  return shown;
}

// A board that the recording of a quiz answered right throughout, as Zed,
// makes longer.
struct Growing {
  const char* label;
  std::string old;
  std::string fresh;
};
const Growing kGrowing[] = {
    // A class board freshly emptied with `: > ranking.txt`.
    {"Emptied", "", "100 Zed 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx "},
    // A last name with no blank after it, which NUL bytes would run on into.
    {"TwoEntriesAndNoFinalBlank", "50 Ann 40 Ben",
     "100 Zed 50 Ann 40 Ben 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx "},
};
void PrintTo(const Growing& growing, std::ostream* out) { *out << growing.label; }

// Each growing board, replaced in one step (the pupil's own file) and written
// in place (a second hard link keeps it from being replaced).
struct EveryCall : testing::TestWithParam<std::tuple<Growing, bool>> {
  ScratchDirectory scratch;
  const std::filesystem::path folder = scratch.path() / "class";
  const std::filesystem::path board = folder / kBoardFile;
  const std::filesystem::path log = scratch.path() / "calls.log";

  // The recording under strace, its calls logged, and killed where
  // `injection` (strace's CALL:signal=KILL:when=N) says, if it says anything.
  Program::Options traced(const std::string& injection) const {
    Program::Options made;
    made.directory = folder.string();
    made.terminal = false;
    made.environment = {{"TOVAMIR_SHIM_NO_SLEEP", "1"},
                        {"TOVAMIR_SHIM_CLOCK", std::to_string(kClock)},
                        {testing_support::kProtectedHardLinks, "1"},
                        // A leak check cannot run under a tracer.
                        {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
    // Without address randomisation, so that the calls before the name are
    // the same in every run: the sanitizers' start-up maps memory again
    // where an address does not suit it.
    made.command = {"setarch", "-R", "strace", "-o", log.string(),
                    "-xx",     "-s", "4096",   "-E", "LD_PRELOAD=" + testing_support::preloadable(TOVAMIR_SHIM)};
    if (!injection.empty()) made.command.insert(made.command.end(), {"-e", "inject=" + injection});
    made.command.insert(made.command.end(), {"--", testing_support::program_path()});
    return made;
  }

  // A quiz answered right, the place accepted, and the name typed once it is asked for.
  static bool record(Program& program) {
    program.type(testing_support::quiz_all_right(kClock) + "1\n");
    if (program.wait_for(texts::kAskName) == std::string::npos) return false;
    program.type("Zed\n3\n");
    return true;
  }
};

TEST_P(EveryCall, KilledAsItEntersAnyCallTheBoardIsOldOrNewAndNothingStays) {
  const auto& [growing, in_place] = GetParam();
  ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is missing: .ci/install installs it";
  std::filesystem::create_directory(folder);
  write_file(board, growing.old);
  std::vector<std::string> names = {kBoardFile};
  if (in_place) {
    std::filesystem::create_hard_link(board, folder / "copy.txt");
    names.insert(names.begin(), "copy.txt");
  }

  std::vector<std::string> calls;
  {
    Program program(traced(""));
    ASSERT_TRUE(record(program));
    ASSERT_EQ(program.wait_exit(), 0);
    ASSERT_NE(program.output().find(texts::kRecorded), std::string::npos);
    ASSERT_EQ(read_file(board), growing.fresh);
    calls = calls_in(log);
  }
  const std::size_t first = find_call(calls, "read(0,", "Zed\n");
  ASSERT_NE(first, std::string::npos);
  const std::size_t last = find_call(calls, "write(1,", texts::kRecorded, first);
  ASSERT_NE(last, std::string::npos);
  const int reads = nth_of(calls, first);

  int old_kept = 0, new_whole = 0;
  for (std::size_t at = first; at <= last; ++at) {
    const std::string name = name_of(calls[at]);
    const std::string injection = name + ":signal=KILL:when=" + std::to_string(nth_of(calls, at));
    SCOPED_TRACE("killed at " + calls[at].substr(0, 120));
    write_file(board, growing.old);  // in place, so a second name stays one
    {
      Program program(traced(injection));
      ASSERT_TRUE(record(program));
      ASSERT_EQ(program.wait_exit(), 128 + SIGKILL);
    }
    // The kill landed on the call meant: from the name's read on, the calls
    // were the same, up to that one.
    const std::vector<std::string> killed = calls_in(log);
    std::vector<std::string> meant, made;
    for (std::size_t call = first; call <= at; ++call) meant.push_back(name_of(calls[call]));
    for (std::size_t call = nth_call(killed, "read", reads); call < killed.size(); ++call)
      made.push_back(name_of(killed[call]));
    ASSERT_EQ(made, meant);

    const std::string left = read_file(board);
    ASSERT_TRUE(left == growing.old || left == growing.fresh) << visible(left);
    (left == growing.old ? old_kept : new_whole) += 1;
    for (const std::string& stayed : names_in(folder))
      ASSERT_TRUE(std::find(names.begin(), names.end(), stayed) != names.end() || stayed == kTemporaryFile)
          << stayed;
    // The next recording leaves the board and nothing else.
    Program::Options next = testing_support::quick_program(folder);
    next.environment.emplace_back("TOVAMIR_SHIM_CLOCK", std::to_string(kClock));
    Program program(next);
    program.type(testing_support::quiz_all_right(kClock) + "1\nYan\n3\n");
    ASSERT_EQ(program.wait_exit(), 0);
    ASSERT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos);
    ASSERT_EQ(names_in(folder), names);
  }
  EXPECT_GT(old_kept, 0);
  EXPECT_GT(new_whole, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, EveryCall, testing::Combine(testing::ValuesIn(kGrowing), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Growing, bool>>& info) {
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "WrittenInPlace" : "ReplacedInOneStep");
                         });

// A file system that cannot reserve room without lengthening the file still
// gets a longer board written in place.
TEST(ReservingRoom, AFileSystemThatCannotStillGetsTheBoardWrittenInPlace) {
  const Growing& growing = kGrowing[1];
  ScratchDirectory scratch;
  write_file(scratch.path() / kBoardFile, growing.old);
  std::filesystem::create_hard_link(scratch.path() / kBoardFile, scratch.path() / "copy.txt");
  Program::Options unreserved = testing_support::quick_program(scratch.path());
  unreserved.environment.emplace_back("TOVAMIR_SHIM_CLOCK", std::to_string(kClock));
  unreserved.environment.emplace_back("TOVAMIR_SHIM_NO_RESERVE", "1");
  Program program(unreserved);
  program.type(testing_support::quiz_all_right(kClock) + "1\nZed\n3\n");
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_NE(program.output().find(texts::kAskName + texts::kRecorded), std::string::npos);
  EXPECT_EQ(read_file(scratch.path() / "copy.txt"), growing.fresh);
}

}  // namespace
