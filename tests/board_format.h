#pragma once
// What a stored board must look like after every finished quiz, for the
// dialogue fuzzer to check against.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/scanner.h"
#include "leaderboard/name.h"

namespace testing_support {

// Exactly ten "%d %s " entries on one line: 32-bit scores, names of 1 to 15
// bytes without whitespace, a space after each field and no line break.
inline bool is_ten_entries(const std::string& text) {
  if (text.empty() || text.back() != ' ') return false;
  std::size_t fields = 0;
  for (std::size_t at = 0; at < text.size(); ++fields) {
    const std::size_t end = text.find(' ', at);
    if (end == at) return false;
    for (std::size_t i = at; i < end; ++i)
      if (tovamir::is_space(static_cast<unsigned char>(text[i]))) return false;
    if (fields % 2 == 0) {
      char* stop = nullptr;
      const std::string number = text.substr(at, end - at);
      const long long value = std::strtoll(number.c_str(), &stop, 10);
      if (*stop != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    } else if (end - at > tovamir::kNameBytes) {
      return false;
    }
    at = end + 1;
  }
  return fields == 20;
}

}  // namespace testing_support
