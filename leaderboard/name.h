#pragma once
// A pupil's name as the leaderboard keeps it: one word of at most 15 bytes,
// cut at a whole character, in the bytes it was typed in, and shown in a
// column of 15.

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "console/scanner.h"
#include "console/text.h"

namespace tovamir {

// Room for a name's bytes; the name field holds this many plus a NUL.
constexpr std::size_t kNameBytes = 15;

// A name as stored: at most 15 bytes and a NUL.
using Name = char[kNameBytes + 1];

// Takes one word and keeps in `name` its longest prefix of whole characters
// within 15 bytes; the rest of the word is taken and dropped. A NUL byte, which
// the field could not hold, is kept as "?". The word must not be empty.
void take_name(Scanner& in, Name& name, Encoding encoding);

// The name the pupil types next, kept as take_name keeps it, in the console's
// encoding. At the end of the input `name` holds nothing new.
Flow read_name(Console& console, Name& name);

// A name made safe and aligned for one column of the listing: each control
// (text.h) becomes "?", and spaces pad it to 15 columns of the screen, which
// on GBK are 15 bytes. A name already that wide gets none.
struct ShownName {
  char bytes[kNameBytes + kNameBytes + 1];  // at most 15 bytes and 15 spaces
  std::size_t size;
  std::string_view view() const { return {bytes, size}; }
};
ShownName shown_name(std::string_view name, Encoding encoding);

}  // namespace tovamir
