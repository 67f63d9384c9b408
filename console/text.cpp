#include "console/text.h"

#include <cstdint>

namespace tovamir {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One character at the front of `bytes`, which is never empty.
struct Char {
  std::size_t size;
  char32_t code;       // the code point on UTF-8; 0xFFFD for a stray byte
  bool stray = false;  // on UTF-8, a byte that starts no valid character
};

// One byte long, so that decoding resumes at the very next byte, which may start a valid
// character.
constexpr Char kStray{1, 0xFFFD, true};

Char next_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {1, lead};
  std::size_t size = 0;
  char32_t code = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code = lead & 0x07;
  } else {
    return kStray;
  }
  if (bytes.size() < size) return kStray;
  for (std::size_t i = 1; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (!is_continuation(c)) return kStray;
    // Each continuation byte adds six bits: E4 BD A0 gives 0x4, then 0x13D, then 0x4F60.
    code = (code << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are stray bytes too.
  const bool overlong = (size == 3 && code < 0x800) || (size == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return kStray;
  return {size, code};
}

Char next_gbk(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead >= 0x81 && lead <= 0xFE && bytes.size() >= 2) {
    const auto trail = static_cast<unsigned char>(bytes[1]);
    // The pair is not mapped to Unicode, so code 0 is a filler and only the size counts.
    if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return {2, 0};
  }
  // A lead byte without a valid trail stands alone, and the byte after it is decoded afresh.
  return {1, lead};
}

Char next_char(std::string_view bytes, Encoding encoding) {
  return encoding == Encoding::utf8 ? next_utf8(bytes) : next_gbk(bytes);
}

struct Range {
  char32_t first, last;
};

// East Asian Wide and Fullwidth characters: two columns on a terminal.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Combining marks, zero-width spaces and variation selectors: no column of their own.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

template <std::size_t N>
bool in(const Range (&ranges)[N], char32_t code) {
  for (const Range& r : ranges)
    if (code >= r.first && code <= r.last) return true;
  return false;
}

// Characters shown as "?": those that reorder or hide the text around them
// (the Arabic, left-to-right and right-to-left marks, embeddings and
// overrides, isolates), and those that show nothing, which the listing would
// count a column and a terminal none, and which make one pupil's name look
// like another's (the Hangul fillers and medial and final jamo, the line and
// paragraph separators, the word joiner and invisible operators, the
// zero-width no-break space, the tag characters).
constexpr Range kHidden[] = {
    {0x061C, 0x061C}, {0x1160, 0x11FF}, {0x200E, 0x200F}, {0x2028, 0x2029},   {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF}, {0xE0000, 0xE007F},
};

// A character that would drive the terminal, reorder the text or hide, or a stray
// byte on UTF-8, which one terminal shows in a column and another (tmux) in
// none, and which may be a C1 control to an 8-bit one.
bool is_control(const Char& c, Encoding encoding) {
  if (c.size == 1 && (c.code < 0x20 || c.code == 0x7F)) return true;
  if (encoding != Encoding::utf8) return false;
  return c.stray || (c.code >= 0x80 && c.code <= 0x9F) || in(kHidden, c.code);
}

std::size_t columns(const Char& c, Encoding encoding) {
  if (encoding == Encoding::gbk) return c.size;  // one column per byte on that console
  // A shortcut for common text, right only while both tables are sorted and kWide starts no lower
  // than kZeroWidth.
  if (c.code < kZeroWidth[0].first) return 1;
  if (in(kZeroWidth, c.code)) return 0;
  return in(kWide, c.code) ? 2 : 1;
}

}  // namespace

Character first_character(std::string_view bytes, Encoding encoding) {
  const Char c = next_char(bytes, encoding);
  return {c.size, columns(c, encoding), is_control(c, encoding)};
}

std::size_t whole_chars_within(std::string_view bytes, std::size_t limit, Encoding encoding) {
  std::size_t kept = 0;
  while (kept < bytes.size()) {
    const std::size_t size = next_char(bytes.substr(kept), encoding).size;
    if (kept + size > limit) break;
    kept += size;
  }
  return kept;
}

}  // namespace tovamir
