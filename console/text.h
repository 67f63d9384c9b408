#pragma once
// What bytes mean on the pupil's console. Text typed there passes through
// unconverted; the encoding only decides where a character ends, how wide it
// shows and which bytes must not reach the terminal.

#include <cstddef>
#include <string_view>

namespace tovamir {

enum class Encoding { utf8, gbk };

// One character at the front of some bytes, as the console shows it.
struct Character {
  std::size_t size;     // a byte that starts no valid character is one of its own
  std::size_t columns;  // on the screen: two for a wide character, none for a combining mark
  bool control;         // it would drive the terminal or move the text rather than show
};

// The character at the front of `bytes`, which must not be empty. Controls are
// C0 and DEL; on UTF-8 also the C1 controls, the characters that reorder or
// hide text (U+202A..U+202E, U+2066..U+2069, U+200E, U+200F, U+061C) and
// every stray byte: 0x80..0x9F, which an 8-bit terminal takes as C1 (0x9B is
// CSI), and the others, which terminals show in one column or in none.
Character first_character(std::string_view bytes, Encoding encoding);

// The length of the longest prefix of `bytes` that is whole characters within
// `limit` bytes; a byte that starts no valid character is one of its own.
std::size_t whole_chars_within(std::string_view bytes, std::size_t limit, Encoding encoding);

}  // namespace tovamir
