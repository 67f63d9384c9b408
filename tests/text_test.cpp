#include "console/text.h"
#include "leaderboard/name.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

using tovamir::Encoding;

TEST(WholeChars, CutsNamesAtCharacterBordersWithinTheLimit) {
  struct Case {
    const char* label;
    std::string bytes;
    Encoding encoding;
    std::size_t expected;
  } const cases[] = {
      {"short ascii", "Lily", Encoding::utf8, 4},
      {"ascii over", "ABCDEFGHIJKLMNOPQRS", Encoding::utf8, 15},
      {"cjk exact", "李小明李小", Encoding::utf8, 15},
      {"cjk crossing", "aa李小明李小", Encoding::utf8, 14},
      {"four-byte crossing", "aaaaaaaaaaaaa😀", Encoding::utf8, 13},
      {"stray bytes count one each", "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2\xf1\xf0",
       Encoding::utf8, 15},
      {"lead without its continuation",
       "aaaaaaaaaaaaa\xe6\x9d"
       "aa",
       Encoding::utf8, 15},
      {"gbk pairs", "\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1", Encoding::gbk, 14},
      {"gbk crossing", "a\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1\xc3\xf7", Encoding::gbk, 13},
      {"gbk pair crossing",
       "aaaaaaaaaaaaaa\x81"
       "A",
       Encoding::gbk, 14},
      {"gbk lead before 0x7f", "aaaaaaaaaaaaaa\x81\x7f", Encoding::gbk, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(tovamir::whole_chars_within(c.bytes, 15, c.encoding), c.expected);
  }
}

TEST(ShownName, PadsToFifteenColumnsAndHidesControls) {
  struct Case {
    const char* label;
    std::string name;
    Encoding encoding;
    std::string expected;
  } const cases[] = {
      {"ascii as %-15s", "Lily", Encoding::utf8, "Lily           "},
      {"cjk counts two columns", "李小明", Encoding::utf8, "李小明         "},
      {"fifteen columns get no pad", "ABCDEFGHIJKLMNO", Encoding::utf8, "ABCDEFGHIJKLMNO"},
      {"cjk fifteen bytes", "李小明李小", Encoding::utf8, "李小明李小     "},
      // é as e and a combining acute accent (U+0301): one column.
      {"combining mark takes no column", "e\xcc\x81", Encoding::utf8, "e\xcc\x81              "},
      {"escape sequence", "\x1b]0;x\x07", Encoding::utf8, "?]0;x?         "},
      {"delete", "a\x7f", Encoding::utf8, "a?             "},
      {"c1 control",
       "a\xc2\x9b"
       "2J",
       Encoding::utf8, "a?2J           "},
      {"gbk counts bytes", "\xc0\xee\xd0\xa1", Encoding::gbk, "\xc0\xee\xd0\xa1           "},
      {"gbk control", "\x1b[2J", Encoding::gbk, "?[2J           "},
      // On an 8-bit terminal a byte 0x80..0x9F is a C1 control (0x9B is CSI,
      // 0x9D OSC); any other byte that is part of no valid character takes
      // one column on one terminal and none on another (tmux): on UTF-8 each
      // such byte is "?". Valid characters and all of GBK are as stored.
      {"csi",
       "a\x9b"
       "2J",
       Encoding::utf8, "a?2J           "},
      {"osc",
       "\x9d"
       "0;x\x9c",
       Encoding::utf8, "?0;x?          "},
      {"lowest and highest c1", "\x80\x9f", Encoding::utf8, "??             "},
      {"stray 0xa0..0xff", "a\xa0\xbf\xc0\xc1\xf5\xff", Encoding::utf8, "a??????        "},
      {"lead without its continuation", "\xe6\x9d", Encoding::utf8, "??             "},
      {"lead before ascii",
       "\xe6"
       "a",
       Encoding::utf8, "?a             "},
      {"overlong",
       "\xc0\x9b"
       "2J",
       Encoding::utf8, "??2J           "},
      {"surrogate", "\xed\xa0\x80", Encoding::utf8, "???            "},
      {"past U+10FFFF", "\xf4\x90\x80\x80", Encoding::utf8, "????           "},
      {"continuations kept inside characters", "\xe6\x9d\x8e\xf0\x9f\x98\x80", Encoding::utf8,
       "\xe6\x9d\x8e\xf0\x9f\x98\x80           "},  // 李😀
      {"c1 as a character", "\xc2\x80\xc2\x9f", Encoding::utf8, "??             "},
      {"just past c1 as a character", "\xc2\xa0", Encoding::utf8, "\xc2\xa0              "},
      // The characters that reorder or hide the text around them, so that a
      // row could show another name or score than it holds.
      {"embeddings and overrides U+202A..U+202E",
       "\xe2\x80\xaa"
       "\xe2\x80\xab"
       "\xe2\x80\xac"
       "\xe2\x80\xad"
       "\xe2\x80\xae",
       Encoding::utf8, "?????          "},
      {"isolates U+2066..U+2069",
       "\xe2\x81\xa6"
       "\xe2\x81\xa7"
       "\xe2\x81\xa8"
       "\xe2\x81\xa9",
       Encoding::utf8, "????           "},
      {"marks U+200E, U+200F, U+061C",
       "9\xe2\x80\x8e"
       "\xe2\x80\x8f"
       "\xd8\x9c",
       Encoding::utf8, "9???           "},
      // U+200D, U+2010, U+202F, U+2070 and U+061B, each beside one of them.
      {"their neighbours as stored",
       "\xe2\x80\x8d"
       "\xe2\x80\x90"
       "\xe2\x80\xaf"
       "\xe2\x81\xb0"
       "\xd8\x9b",
       Encoding::utf8,
       "\xe2\x80\x8d"
       "\xe2\x80\x90"
       "\xe2\x80\xaf"
       "\xe2\x81\xb0"
       "\xd8\x9b"
       "           "},
      {"gbk trail bytes 0x80..0x9f", "\xb0\x80\xc0\x9b\xfe\x9f", Encoding::gbk,
       "\xb0\x80\xc0\x9b\xfe\x9f         "},
      {"gbk lead 0x81..0x9f", "\x81\x40\x9b\x9b", Encoding::gbk, "\x81\x40\x9b\x9b           "},
      {"gbk lone bytes 0x80..0x9f",
       "\x80"
       "a\x9b",
       Encoding::gbk,
       "\x80"
       "a\x9b            "},
      {"gbk control still hidden", "\x9b\x1b", Encoding::gbk, "\x9b?             "},
      {"gbk bytes of a bidi mark as stored", "\xe2\x80\xae", Encoding::gbk, "\xe2\x80\xae            "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(tovamir::shown_name(c.name, c.encoding).view(), c.expected);
  }
}

// The columns a UTF-8 terminal gives `text` as the C library counts them,
// which tmux uses: -1 where a character is not printable at all.
int terminal_columns(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const std::size_t length = std::mbstowcs(wide.data(), text.c_str(), wide.size());
  if (length == static_cast<std::size_t>(-1)) return -1;
  return wcswidth(wide.c_str(), length);
}

// Characters that show nothing and that a terminal gives no column, though
// the listing counts one for each: the word joiner and invisible operators,
// the zero-width no-break space, the line and paragraph separators, tag
// characters and Hangul medial vowels. A name holding one puts its score a
// column left of the others' (tmux 3.3 shows it so). Each shown name must
// take the fifteen columns of its field on such a terminal.
TEST(ShownName, InvisibleCharactersKeepTheFieldFifteenColumnsWide) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale to count columns with";
  const locale_t previous = uselocale(utf8);
  const char* const names[] = {
      "李小明",     // the yardstick agrees with the listing here
      "e\xcc\x81",  // and here: a combining mark
      "a\xe2\x81\xa0"
      "b",  // U+2060 word joiner
      "a\xe2\x81\xa4"
      "b",  // U+2064 invisible plus
      "a\xef\xbb\xbf"
      "b",  // U+FEFF zero-width no-break space
      "a\xe2\x80\xa8"
      "b",  // U+2028 line separator
      "a\xe2\x80\xa9"
      "b",  // U+2029 paragraph separator
      "a\xf3\xa0\x81\x81"
      "b",  // U+E0041 tag letter A
      "a\xe1\x85\xa0"
      "b",  // U+1160 Hangul medial filler
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(terminal_columns(std::string(tovamir::shown_name(name, Encoding::utf8).view())), 15);
  }
  uselocale(previous);
  freelocale(utf8);
}

}  // namespace
