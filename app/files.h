#pragma once
// The stored board's file as the platform opens and replaces it. The
// platform layer (one file per platform) implements the opening and the
// replacing; files.cpp the reading, which is plain stdio.

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "scanner.h"

namespace tovamir {

// A file opened for reading, closed when it goes out of scope. A file that does
// not exist is created empty (never through a symbolic link) and reads as
// empty. One that exists but cannot be read is left untouched.
class StoredFile final : public Scanner::Source {
 public:
  enum class State { readable, absent, unreadable };

  explicit StoredFile(const char* path);
  ~StoredFile();
  StoredFile(const StoredFile&) = delete;
  StoredFile& operator=(const StoredFile&) = delete;

  State state() const { return state_; }
  std::size_t fill(char* buffer, std::size_t capacity) override;
  bool failed() const override;

 private:
  std::FILE* stream_ = nullptr;
  State state_ = State::absent;
};

// Puts `bytes` in place of the file at `path` in one step: a reader sees the
// old file or the new one, never a part. The old file's permission bits are
// kept. False when it failed; the old file is then as it was, and no
// temporary file is left either way.
bool replace_file(const char* path, std::string_view bytes);

}  // namespace tovamir
