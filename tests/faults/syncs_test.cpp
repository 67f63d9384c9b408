// What a recording makes sure is on the disk, in what order, as the shim logs
// it: the new board synced before it is renamed over the old and the folder
// after, a board written in place synced after its last byte. Without them a
// power cut after "已记录" can lose the record, or the whole board.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "faults.h"

namespace {

using testing_support::board_after;
using testing_support::kBoardFile;
using testing_support::kOld;
using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::write_file;
namespace texts = testing_support::texts;

// One logged call: "write", "reserve", "cut", "sync" or "rename", and the
// full paths it names.
struct Call {
  std::string call, path, to;
};

struct Syncs : testing::Test {
  ScratchDirectory scratch;
  const std::filesystem::path folder = std::filesystem::canonical(scratch.path());
  const std::string board = (folder / kBoardFile).string();

  // The calls of one recording over kOld, read back from the shim's log.
  std::vector<Call> record() const {
    const std::filesystem::path log = folder / "calls.log";
    Program::Options logged = testing_support::quick_program(folder);
    logged.environment.emplace_back("TOVAMIR_SHIM_CALLS", log.string());
    Program program(logged);
    program.type(testing_support::session('Z'));
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_NE(program.output().find(texts::kRecorded), std::string::npos);
    EXPECT_EQ(read_file(board), board_after("Z"));
    std::vector<Call> calls;
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      Call call;
      words >> call.call >> call.path >> call.to;
      calls.push_back(call);
    }
    return calls;
  }
};

// The position of the first call from `from` on that is `call` on `path`, or -1.
int first_call(const std::vector<Call>& calls, const std::string& call, const std::string& path, int from = 0) {
  for (int at = std::max(from, 0); at < static_cast<int>(calls.size()); ++at)
    if (calls[at].call == call && calls[at].path == path) return at;
  return -1;
}

// The position of the last call before `before` that changes what `path` holds, or -1.
int last_change(const std::vector<Call>& calls, const std::string& path, int before) {
  for (int at = before - 1; at >= 0; --at)
    if (calls[at].path == path && calls[at].call != "sync" && calls[at].call != "rename") return at;
  return -1;
}

std::string listed(const std::vector<Call>& calls) {
  std::string text;
  for (const Call& call : calls) text += call.call + " " + call.path + " " + call.to + "\n";
  return text;
}

TEST_F(Syncs, ANewBoardIsSyncedBeforeItReplacesTheOldAndTheFolderAfter) {
  write_file(board, kOld);
  const std::vector<Call> calls = record();
  int renamed = -1;
  for (int at = 0; at < static_cast<int>(calls.size()); ++at)
    if (calls[at].call == "rename" && calls[at].to == board) renamed = at;
  ASSERT_GE(renamed, 0) << listed(calls);
  const std::string made = calls[renamed].path;
  const int written = last_change(calls, made, renamed);
  ASSERT_GE(written, 0) << listed(calls);
  const int synced = first_call(calls, "sync", made, written + 1);
  EXPECT_TRUE(synced > written && synced < renamed) << listed(calls);
  EXPECT_GT(first_call(calls, "sync", folder.string(), renamed + 1), renamed) << listed(calls);
}

TEST_F(Syncs, ABoardWrittenInPlaceIsSyncedAfterItsLastByte) {
  write_file(board, kOld);
  std::filesystem::create_hard_link(board, folder / "copy.txt");
  const std::vector<Call> calls = record();
  const int end = static_cast<int>(calls.size());
  for (const Call& call : calls) EXPECT_FALSE(call.call == "rename" && call.to == board) << listed(calls);
  const int written = last_change(calls, board, end);
  ASSERT_GE(written, 0) << listed(calls);
  EXPECT_GT(first_call(calls, "sync", board, written + 1), written) << listed(calls);
}

}  // namespace
