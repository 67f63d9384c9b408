#pragma once
// What a name's bytes mean on the pupil's console. Names pass through unconverted;
// the encoding only decides where a character ends, how wide it shows and which
// bytes must not reach the terminal.

#include <cstddef>
#include <string_view>

namespace tovamir {

enum class Encoding { utf8, gbk };

// Room for a name's bytes; the name field holds this many plus a NUL.
constexpr std::size_t kNameBytes = 15;

// Length of the longest prefix of `bytes` that is made of whole characters and
// is at most `limit` bytes long. A byte that starts no valid character counts
// as a character of its own.
std::size_t whole_chars_within(std::string_view bytes, std::size_t limit,
                               Encoding encoding);

// A name made safe and aligned for one column of the listing: control
// characters become "?" (on UTF-8 also a byte 0x80..0x9F that is part of no
// valid character, a C1 control to an 8-bit terminal), and spaces pad it to 15
// columns of the screen (on GBK, 15 bytes, which is the same thing there). A
// name already that wide gets none.
struct ShownName {
  char bytes[kNameBytes + kNameBytes + 1];  // at most 15 bytes and 15 spaces
  std::size_t size;
  std::string_view view() const { return {bytes, size}; }
};
ShownName shown_name(std::string_view name, Encoding encoding);

}  // namespace tovamir
