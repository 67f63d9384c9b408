/*
 * Lists folders, moves whole files in and out of strings, and gives a test its own working
 * directory: the constructor enters a new temporary folder, and the destructor returns to the
 * previous one and deletes it.
 */
#include "files.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace testing_support {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator(folder))
    found.push_back(item.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tovamir-test-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  // Step out first, so that the process is not left standing in a deleted directory.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // A test may have taken permissions away, and emptying the folder needs the owner's back.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
