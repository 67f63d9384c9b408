#include "files.h"

namespace tovamir {

// Opening differs by platform; reading and closing are the same stdio calls everywhere.

StoredFile::~StoredFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

std::size_t StoredFile::fill(char* buffer, std::size_t capacity) {
  return stream_ == nullptr ? 0 : std::fread(buffer, 1, capacity, stream_);
}

bool StoredFile::failed() const { return stream_ != nullptr && std::ferror(stream_) != 0; }

}  // namespace tovamir
