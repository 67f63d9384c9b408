#pragma once
// What a stored board must look like after every finished quiz, and what a
// listing row may hold, for the fuzzers to check against.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/scanner.h"
#include "console/text.h"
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

// The length of the valid UTF-8 character at the start of `text` and its code
// point, or 0 where the first byte starts none.
inline std::size_t utf8_character(std::string_view text, char32_t& code) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t size = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF)
    size = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    size = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead >= 0xF0 && lead <= 0xF4)
    size = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
  if (size == 0 || text.size() < size || at(1) < low || at(1) > high) return 0;
  code = lead & (0xFF >> (size + 1));
  for (std::size_t i = 1; i < size; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    code = code << 6 | (at(i) & 0x3F);
  }
  return size;
}

// Nothing in `text` that could drive the terminal: no C0 control or DEL, and
// on UTF-8 no C1 control, neither as a character nor as a stray byte
// 0x80..0x9F (CSI on an 8-bit terminal).
inline bool shows_no_controls(std::string_view text, tovamir::Encoding encoding) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    char32_t code = byte;
    std::size_t size = 1;
    if (encoding == tovamir::Encoding::utf8 && byte >= 0x80) {
      size = utf8_character(text, code);
      if (size == 0) size = 1, code = byte;  // a stray byte, judged as itself
    }
    if (code < 0x20 || code == 0x7F) return false;
    if (encoding == tovamir::Encoding::utf8 && code >= 0x80 && code <= 0x9F) return false;
    text.remove_prefix(size);
  }
  return true;
}

}  // namespace testing_support
