#pragma once
// The process's standard output as both platform terminals write to it.

#include <cstdio>
#include <string_view>

namespace tovamir {

class StandardOutput {
 public:
  // Fully buffered, so that each screen goes out in one write: the terminal
  // flushes it before every wait, and before every console command.
  StandardOutput();

  void write(std::string_view text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    at_line_start_ = text.back() == '\n';
  }

  // Whether the text so far ends a line: a clear without control sequences
  // ends it, so that a transcript reads line by line.
  bool at_line_start() const { return at_line_start_; }

 private:
  bool at_line_start_ = true;
};

}  // namespace tovamir
