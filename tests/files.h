#pragma once
// Files for the tests and the benchmark: a scratch folder and whole files read
// and written. No GoogleTest, so that a tool can use them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board_name.h"

namespace testing_support {

// The temporary file the store writes beside the board.
inline const std::string kTemporaryFile = std::string(".") + kBoardFile + ".new";

// The names of what is in `folder`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// Runs each test in a fresh empty directory of its own.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  std::filesystem::path path() const { return path_; }
  // The names of what is in it, sorted.
  std::vector<std::string> names() const { return names_in(path_); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace testing_support
