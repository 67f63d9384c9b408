#pragma once
// A model of the terminal that Wine draws the Windows program's console on:
// what 24 rows of 80 columns show after the bytes it was sent, so that a test
// sees what a pupil sees. Header-only, without GoogleTest.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// What a terminal of 24 rows of 80 columns shows after the bytes that Wine's
// console sent it: UTF-8 text (a CJK character two columns wide), CR, LF and
// the ECMA-48 sequences it uses (cursor position and motion, erase in line and
// in display, colours); other sequences change nothing here.
class Screen {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;
  static constexpr int kBlack = 30;
  static constexpr int kBrightWhite = 107;

  explicit Screen(std::string_view bytes) {
    for (auto& line : cells_) line.fill(blank());
    while (!bytes.empty()) bytes.remove_prefix(take(bytes));
  }

  // Row `row` as text, without the blanks at its end.
  std::string row(int row) const {
    std::string text;
    for (const Cell& cell : cells_[row]) text += cell.text;
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  bool blank_from(int first) const {
    for (int at = first; at < kRows; ++at)
      if (!row(at).empty()) return false;
    return true;
  }
  // Every cell has the background `background`, every character the colour `text`.
  bool all_in(int text, int background) const {
    for (const auto& line : cells_)
      for (const Cell& cell : line)
        if (cell.background != background || (cell.text != " " && cell.foreground != text)) return false;
    return true;
  }

 private:
  struct Cell {
    std::string text;  // empty for the right half of a wide character
    int foreground;
    int background;
  };
  Cell blank() const { return {" ", foreground_, background_}; }

  // Takes one character or sequence from the front; how many bytes it took.
  std::size_t take(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead == 0x1b)
      return bytes.size() > 1 && bytes[1] == '[' ? sequence(bytes) : std::min<std::size_t>(2, bytes.size());
    if (lead == '\r') {
      column_ = 0;
    } else if (lead == '\n') {
      line_feed();
    } else if (lead == '\b') {
      if (column_ > 0) --column_;
    } else if (lead >= 0x20) {
      const std::size_t size = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
      const std::string_view character = bytes.substr(0, size);
      put(character, wide(character) ? 2 : 1);
      return character.size();
    }
    return 1;
  }

  static bool wide(std::string_view utf8) {
    if (utf8.size() < 3) return false;
    std::uint32_t code = static_cast<unsigned char>(utf8[0]) & 0x0f;
    for (std::size_t i = 1; i < 3; ++i) code = code << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3f);
    return (code >= 0x1100 && code <= 0x115f) || (code >= 0x2e80 && code <= 0xa4cf) ||
           (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff) ||
           (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xff60) ||
           (code >= 0xffe0 && code <= 0xffe6);
  }

  void put(std::string_view character, int width) {
    if (column_ + width > kColumns) {
      column_ = 0;
      line_feed();
    }
    cells_[row_][column_] = {std::string(character), foreground_, background_};
    if (width == 2) cells_[row_][column_ + 1] = {"", foreground_, background_};
    column_ += width;
  }

  void line_feed() {
    if (row_ + 1 < kRows) {
      ++row_;
      return;
    }
    for (int at = 0; at + 1 < kRows; ++at) cells_[at] = cells_[at + 1];
    cells_[kRows - 1].fill(blank());
  }

  // A control sequence: ESC [, parameters, one final byte.
  std::size_t sequence(std::string_view bytes) {
    std::size_t end = 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    if (end == bytes.size()) return end;
    const std::string_view parameters = bytes.substr(2, end - 2);
    if (parameters.empty() || parameters[0] != '?') act(bytes[end], numbers(parameters));
    return end + 1;
  }

  static std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> made{0};
    for (const char c : parameters) {
      if (c == ';')
        made.push_back(0);
      else if (c >= '0' && c <= '9')
        made.back() = made.back() * 10 + (c - '0');
    }
    return made;
  }

  void act(char final, const std::vector<int>& n) {
    const int count = n[0] == 0 ? 1 : n[0];
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp((n[0] == 0 ? 1 : n[0]) - 1, 0, kRows - 1);
        column_ = std::clamp((n.size() < 2 || n[1] == 0 ? 1 : n[1]) - 1, 0, kColumns - 1);
        break;
      case 'A': row_ = std::max(0, row_ - count); break;
      case 'B': row_ = std::min(kRows - 1, row_ + count); break;
      case 'C': column_ = std::min(kColumns - 1, column_ + count); break;
      case 'D': column_ = std::max(0, column_ - count); break;
      case 'K':
        for (int at = n[0] == 0 ? column_ : 0; at < (n[0] == 1 ? column_ + 1 : kColumns); ++at)
          cells_[row_][at] = blank();
        break;
      case 'J':
        for (int at = 0; at < kRows; ++at)
          if (n[0] == 2 || (n[0] == 0 && at > row_) || (n[0] == 1 && at < row_)) cells_[at].fill(blank());
        if (n[0] != 2) act('K', {n[0]});
        break;
      case 'm':
        for (const int code : n) colour(code);
        break;
      default: break;
    }
  }

  void colour(int code) {
    if (code == 0) {
      foreground_ = 39;
      background_ = 49;
    } else if ((code >= 30 && code <= 39) || (code >= 90 && code <= 97)) {
      foreground_ = code;
    } else if ((code >= 40 && code <= 49) || (code >= 100 && code <= 107)) {
      background_ = code;
    }
  }

  std::array<std::array<Cell, kColumns>, kRows> cells_;
  int row_ = 0;
  int column_ = 0;
  int foreground_ = 39;
  int background_ = 49;
};

}  // namespace testing_support
