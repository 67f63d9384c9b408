#include "text.h"

#include <gtest/gtest.h>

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
      {"lead without its continuation", "aaaaaaaaaaaaa\xe6\x9d" "aa", Encoding::utf8, 15},
      {"gbk pairs", "\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1", Encoding::gbk, 14},
      {"gbk crossing", "a\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1\xc3\xf7", Encoding::gbk, 13},
      {"gbk pair crossing", "aaaaaaaaaaaaaa\x81" "A", Encoding::gbk, 14},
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
      {"escape sequence", "\x1b]0;x\x07", Encoding::utf8, "?]0;x?         "},
      {"delete", "a\x7f", Encoding::utf8, "a?             "},
      {"c1 control", "a\xc2\x9b" "2J", Encoding::utf8, "a?2J           "},
      {"stray byte shown as is", "a\xff", Encoding::utf8, "a\xff             "},
      {"gbk counts bytes", "\xc0\xee\xd0\xa1", Encoding::gbk, "\xc0\xee\xd0\xa1           "},
      {"gbk control", "\x1b[2J", Encoding::gbk, "?[2J           "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(tovamir::shown_name(c.name, c.encoding).view(), c.expected);
  }
}

}  // namespace
