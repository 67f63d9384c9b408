#include "console/scanner.h"
#include "leaderboard/board_file.h"
#include "leaderboard/name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tovamir::Encoding;
using tovamir::Number;
using tovamir::Scanner;

// Input handed over `piece` bytes at a time (one by default), so that words
// cross block borders.
class Trickle final : public Scanner::Source {
 public:
  explicit Trickle(std::string bytes, std::size_t piece = 1) : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t fill(char* buffer, std::size_t capacity) override {
    std::size_t count = 0;
    while (count < piece_ && count < capacity && at_ < bytes_.size()) buffer[count++] = bytes_[at_++];
    return count;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The next word as the pupil's words are parted, whole; "" at the end.
std::string typed_word(Scanner& in, Encoding encoding) {
  std::string word;
  const tovamir::Blanks typed = tovamir::typed_blanks(encoding);
  if (in.skip_space(typed))
    in.take_word([&](const char* bytes, std::size_t count) { word.append(bytes, count); }, typed);
  return word;
}

// Reads one number word from `input`, handed over `piece` bytes at a time,
// and the word after it, which the number must have left.
struct Judged {
  Number number;
  std::string rest;
};
Judged judge(const std::string& input, Encoding encoding, std::size_t piece, tovamir::Label label = {}) {
  Trickle source(input, piece);
  char buffer[8];
  Scanner in(source, buffer, sizeof buffer);
  const Number number = tovamir::take_number_word(in, encoding, label);
  return {number, typed_word(in, encoding)};
}

struct NumberCase {
  std::string input;
  Number::Kind kind;
  int value;
  const char* rest;  // the next word left for later
};

// Each case in pieces of 1 to 4 bytes and in one block, so that every word,
// and every character of it, is also split at each of its bytes.
void expect_numbers(const std::vector<NumberCase>& cases, Encoding encoding, tovamir::Label label = {}) {
  for (const NumberCase& c : cases) {
    for (const std::size_t piece : {1, 2, 3, 4, 8}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.input) << " in pieces of " << piece);
      const Judged got = judge(c.input, encoding, piece, label);
      EXPECT_EQ(got.number.kind, c.kind);
      EXPECT_EQ(got.number.value, c.value);
      EXPECT_EQ(got.rest, c.rest);
    }
  }
}

TEST(NumberWord, TakesOneWholeWordAndJudgesIt) {
  const std::vector<NumberCase> cases = {
      {"42 next", Number::integer, 42, "next"},
      {"\n\n  7\tnext", Number::integer, 7, "next"},
      {"+7 next", Number::integer, 7, "next"},
      {"-5 next", Number::integer, -5, "next"},
      {"007 next", Number::integer, 7, "next"},
      {"2147483647 next", Number::integer, 2147483647, "next"},
      {"-2147483648 next", Number::integer, -2147483647 - 1, "next"},
      {"2147483648 next", Number::other, 0, "next"},
      {"99999999999 next", Number::other, 0, "next"},
      {"-99999999999999999999 next", Number::other, 0, "next"},
      {"abc next", Number::other, 0, "next"},
      {"1.5 next", Number::other, 0, "next"},
      {"12abc next", Number::other, 0, "next"},
      {"- next", Number::other, 0, "next"},
      {"+-1 next", Number::other, 0, "next"},
      {"  \n ", Number::end, 0, ""},
      {"", Number::end, 0, ""},
  };
  // ASCII reads the same on either console.
  for (const Encoding encoding : {Encoding::utf8, Encoding::gbk}) {
    SCOPED_TRACE(encoding == Encoding::utf8 ? "utf-8" : "gbk");
    expect_numbers(cases, encoding);
  }
}

// What a Chinese input method types in full-width mode: ０-９ U+FF10..U+FF19,
// ＋ U+FF0B, － U+FF0D; in UTF-8 EF BC 90..99, 8B, 8D.
TEST(NumberWord, TakesFullWidthDigitsAndSignsOnUtf8) {
  expect_numbers(
      {
          {"３９ next", Number::integer, 39, "next"},
          {"０ next", Number::integer, 0, "next"},
          {"９ next", Number::integer, 9, "next"},
          {"０１２３４５６７８９ next", Number::integer, 123456789, "next"},
          {"３9 next", Number::integer, 39, "next"},
          {"3９ next", Number::integer, 39, "next"},
          {"1２3 next", Number::integer, 123, "next"},
          {"＋７ next", Number::integer, 7, "next"},
          {"－５ next", Number::integer, -5, "next"},
          {"+５ next", Number::integer, 5, "next"},
          {"－5 next", Number::integer, -5, "next"},
          {"\n３９", Number::integer, 39, ""},  // the input ends within the word's block
          {"２１４７４８３６４７ next", Number::integer, 2147483647, "next"},
          {"－２１４７４８３６４８ next", Number::integer, -2147483647 - 1, "next"},
          {"２１４７４８３６４８ next", Number::other, 0, "next"},
          {"-2147483６49 next", Number::other, 0, "next"},
          {"９９９９９９９９９９９ next", Number::other, 0, "next"},
          {"＋ next", Number::other, 0, "next"},
          {"－ next", Number::other, 0, "next"},
          {"＋－１ next", Number::other, 0, "next"},
          {"+－１ next", Number::other, 0, "next"},
          {"１－ next", Number::other, 0, "next"},
          {"１＋２ next", Number::other, 0, "next"},
          // A lead byte or prefix with nothing behind it, at a space or at the end.
          {"\xef next", Number::other, 0, "next"},
          {"\xef\xbc next", Number::other, 0, "next"},
          {"3\xef\xbc next", Number::other, 0, "next"},
          {"3\xef\xbc", Number::other, 0, ""},
          // Stray continuation bytes, alone and after a digit.
          {"\x93 next", Number::other, 0, "next"},
          {"3\x90 next", Number::other, 0, "next"},
          {"\xbc\x93 next", Number::other, 0, "next"},
          {"\xef\x93 next", Number::other, 0, "next"},
          // Next to the digits and signs, but not them: ／ U+FF0F, ： U+FF1A, ， U+FF0C, Ａ U+FF21.
          {"\xef\xbc\x8f next", Number::other, 0, "next"},
          {"\xef\xbc\x9a next", Number::other, 0, "next"},
          {"３\xef\xbc\x8c next", Number::other, 0, "next"},
          {"\xef\xbc\xa1 next", Number::other, 0, "next"},
          // Another prefix before the same trail byte: U+FD13, U+FF53 ｓ.
          {"\xef\xb4\x93 next", Number::other, 0, "next"},
          {"\xef\xbd\x93 next", Number::other, 0, "next"},
          // The GBK full-width digit is no digit on UTF-8.
          {"\xa3\xb3 next", Number::other, 0, "next"},
          // The ideographic space U+3000 parts typed words (see TypedWords).
          {"３\xe3\x80\x80 next", Number::integer, 3, "next"},
          {"５０\xe3\x80\x80", Number::integer, 50, ""},
          {"\xe3\x80\x80"
           "7\xe3\x80\x80next",
           Number::integer, 7, "next"},
          {"7\xe3\x80 next", Number::other, 0, "next"},
          {"7\xe3\x80\x81 next", Number::other, 0, "next"},  // 、 U+3001
          {"\xe3\x80\x80\xe3\x80\x80\n", Number::end, 0, ""},
      },
      Encoding::utf8);
}

// The same characters in GBK (code page 936): A3 B0..B9, A3 AB, A3 AD.
TEST(NumberWord, TakesFullWidthDigitsAndSignsOnGbk) {
  expect_numbers(
      {
          {"\xa3\xb3\xa3\xb9 next", Number::integer, 39, "next"},
          {"\xa3\xb0 next", Number::integer, 0, "next"},
          {"\xa3\xb9 next", Number::integer, 9, "next"},
          {"\xa3\xb3"
           "9 next",
           Number::integer, 39, "next"},
          {"3\xa3\xb9 next", Number::integer, 39, "next"},
          {"\xa3\xab\xa3\xb7 next", Number::integer, 7, "next"},
          {"\xa3\xad\xa3\xb5 next", Number::integer, -5, "next"},
          {"+\xa3\xb5 next", Number::integer, 5, "next"},
          {"\xa3\xad"
           "5 next",
           Number::integer, -5, "next"},
          {"\n\xa3\xb3\xa3\xb9", Number::integer, 39, ""},
          {"\xa3\xb2\xa3\xb1\xa3\xb4\xa3\xb7\xa3\xb4\xa3\xb8\xa3\xb3\xa3\xb6\xa3\xb4\xa3\xb7 next",
           Number::integer, 2147483647, "next"},
          {"\xa3\xad\xa3\xb2\xa3\xb1\xa3\xb4\xa3\xb7\xa3\xb4\xa3\xb8\xa3\xb3\xa3\xb6\xa3\xb4\xa3\xb8 next",
           Number::integer, -2147483647 - 1, "next"},
          {"\xa3\xb2\xa3\xb1\xa3\xb4\xa3\xb7\xa3\xb4\xa3\xb8\xa3\xb3\xa3\xb6\xa3\xb4\xa3\xb8 next", Number::other,
           0, "next"},
          {"-214748364\xa3\xb9 next", Number::other, 0, "next"},
          {"\xa3\xab next", Number::other, 0, "next"},
          {"\xa3\xad next", Number::other, 0, "next"},
          {"\xa3\xab\xa3\xad\xa3\xb1 next", Number::other, 0, "next"},
          {"\xa3\xb1\xa3\xad next", Number::other, 0, "next"},
          // A lone lead byte, at a space or at the end.
          {"\xa3 next", Number::other, 0, "next"},
          {"3\xa3 next", Number::other, 0, "next"},
          {"3\xa3", Number::other, 0, ""},
          // Pairs that are no digit: ／ A3 AF, ： A3 BA, Ａ A3 C1, ＃ A3 A3, 李 C0 EE,
          // and a digit's trail byte after another lead.
          {"\xa3\xaf next", Number::other, 0, "next"},
          {"\xa3\xba next", Number::other, 0, "next"},
          {"\xa3\xb3\xa3\xc1 next", Number::other, 0, "next"},
          {"\xa3\xa3\xb3 next", Number::other, 0, "next"},
          {"\xc0\xee next", Number::other, 0, "next"},
          {"\xa2\xb3 next", Number::other, 0, "next"},
          // A stray trail byte, alone and after a digit.
          {"\xb3 next", Number::other, 0, "next"},
          {"3\xb3 next", Number::other, 0, "next"},
          // The UTF-8 full-width digit is no digit on GBK.
          {"\xef\xbc\x93 next", Number::other, 0, "next"},
          // The ideographic space A1 A1 parts typed words; in 、 A1 A2 after
          // 啊 B0 A1 it is no character, and the word stays whole.
          {"\xa3\xb4\xa3\xb4\xa1\xa1\n", Number::integer, 44, ""},
          {"\xa1\xa1"
           "50\xa1\xa1next",
           Number::integer, 50, "next"},
          {"\xb0\xa1\xa1\xa2 7", Number::other, 0, "7"},
          {"5\xa1 next", Number::other, 0, "next"},
          {"\xa1\xa1\xa1\xa1\n", Number::end, 0, ""},
      },
      Encoding::gbk);
}

// Where words part in what the pupil types, and in the board file. Each case
// in pieces of 1 to 4 bytes and in one block.
TEST(TypedWords, PartAtTheIdeographicSpaceAsAWholeCharacter) {
  struct Case {
    std::string input;
    Encoding encoding;
    std::vector<std::string> words;
  } const cases[] = {
      {"50\xe3\x80\x80", Encoding::utf8, {"50"}},
      {"\xe3\x80\x80小明\xe3\x80\x80\xe3\x80\x80李\n\xe3\x80\x80", Encoding::utf8, {"小明", "李"}},
      // Prefixes of it, at the end, before a space and before another character.
      {"a\xe3", Encoding::utf8, {"a\xe3"}},
      {"a\xe3\x80 b", Encoding::utf8, {"a\xe3\x80", "b"}},
      {"\xe3\x80"
       "a",
       Encoding::utf8,
       {"\xe3\x80"
        "a"}},
      {"\xe3\xe3\x80\x80\xe3", Encoding::utf8, {"\xe3", "\xe3"}},
      // A prefix that a line break ends: the break parts the word, and is in neither.
      {"\xe3\xe3\n", Encoding::utf8, {"\xe3\xe3"}},
      {"a\xe3\n", Encoding::utf8, {"a\xe3"}},
      {"a\xe3\x80\n", Encoding::utf8, {"a\xe3\x80"}},
      {"\xb0\n", Encoding::gbk, {"\xb0"}},
      {"a\xe3\x80\x81"
       "b",
       Encoding::utf8,
       {"a\xe3\x80\x81"
        "b"}},
      // GBK's A1 A1 is no blank on UTF-8, nor UTF-8's on GBK (E3 80 is one character there).
      {"a\xa1\xa1"
       "b",
       Encoding::utf8,
       {"a\xa1\xa1"
        "b"}},
      {"a\xe3\x80\x80"
       "b",
       Encoding::gbk,
       {"a\xe3\x80\x80"
        "b"}},
      {"50\xa1\xa1", Encoding::gbk, {"50"}},
      {"\xa1\xa1\xc0\xee\xa1\xa1\xa1\xa1x\n", Encoding::gbk, {"\xc0\xee", "x"}},
      // 啊、 is one word; 啊, the blank, then 、 are two.
      {"\xb0\xa1\xa1\xa2", Encoding::gbk, {"\xb0\xa1\xa1\xa2"}},
      {"\xb0\xa1\xa1\xa1\xa1\xa2", Encoding::gbk, {"\xb0\xa1", "\xa1\xa2"}},
      {"\xa1\xa2\xa1\xa1x", Encoding::gbk, {"\xa1\xa2", "x"}},
      // A lead byte with no trail behind it is a character of its own.
      {"\xa1", Encoding::gbk, {"\xa1"}},
      {"\xa1 x", Encoding::gbk, {"\xa1", "x"}},
      {"\xa1\xa1\xa1", Encoding::gbk, {"\xa1"}},
      {"\x81"
       "0\xa1\xa1x",
       Encoding::gbk,
       {"\x81"
        "0",
        "x"}},
      {"\x80\xa1\xa1x", Encoding::gbk, {"\x80", "x"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {1, 2, 3, 4, 8}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.input) << " in pieces of " << piece);
      Trickle source(c.input, piece);
      char buffer[8];
      Scanner in(source, buffer, sizeof buffer);
      std::vector<std::string> words;
      for (std::string word = typed_word(in, c.encoding); !word.empty(); word = typed_word(in, c.encoding))
        words.push_back(word);
      EXPECT_EQ(words, c.words);
      EXPECT_TRUE(in.ended());
    }
  }
}

// A word that ends in the first bytes of the ideographic space and a line
// break is whole once the line is typed: the break cannot be part of the
// blank, so no more input is waited for.
TEST(TypedWords, APrefixOfTheBlankBeforeALineBreakWaitsForNothingMore) {
  class OneLine final : public Scanner::Source {
   public:
    std::size_t fill(char* buffer, std::size_t capacity) override {
      if (given_) {
        asked_again = true;
        return 0;
      }
      given_ = true;
      const std::string_view line = "ab\xe3\n";
      const std::size_t count = std::min(capacity, line.size());
      std::memcpy(buffer, line.data(), count);
      return count;
    }
    bool asked_again = false;

   private:
    bool given_ = false;
  } source;
  char buffer[8];
  Scanner in(source, buffer, sizeof buffer);
  EXPECT_EQ(typed_word(in, Encoding::utf8), "ab\xe3");
  EXPECT_FALSE(source.asked_again);
}

// The board file keeps to ASCII whitespace: a stored name may hold U+3000.
TEST(TypedWords, TheBoardFileKeepsTheIdeographicSpaceInAName) {
  for (const Encoding encoding : {Encoding::utf8, Encoding::gbk}) {
    const std::string name = encoding == Encoding::utf8 ? "小\xe3\x80\x80明" : "\xd0\xa1\xa1\xa1\xc3\xf7";
    const tovamir::StoredEntries read = tovamir::read_entries("90 " + name + " 80 b ", encoding);
    EXPECT_STREQ(read[0].name, name.c_str());
    EXPECT_EQ(read[1].score, 80);
  }
}

// At the offer, 是 is taken for 1, in each console's encoding, and no other word is.
TEST(NumberWord, TakesTheChoicesLabelForItsNumber) {
  const tovamir::Label utf8_yes{"\xe6\x98\xaf", 1};
  expect_numbers(
      {
          {"是 next", Number::integer, 1, "next"},
          {"是\xe3\x80\x80next", Number::integer, 1, "next"},
          {"\n是", Number::integer, 1, ""},
          {"1 next", Number::integer, 1, "next"},
          {"１ next", Number::integer, 1, "next"},
          {"2 next", Number::integer, 2, "next"},
          {"是的 next", Number::other, 0, "next"},
          {"是是 next", Number::other, 0, "next"},
          {"是1 next", Number::other, 0, "next"},
          {"\xe6\x98 next", Number::other, 0, "next"},
          {"否 next", Number::other, 0, "next"},
          {"\xca\xc7 next", Number::other, 0, "next"},
      },
      Encoding::utf8, utf8_yes);
  const tovamir::Label gbk_yes{"\xca\xc7", 1};
  expect_numbers(
      {
          {"\xca\xc7 next", Number::integer, 1, "next"},
          {"\xca\xc7\xa1\xa1next", Number::integer, 1, "next"},
          {"\xa3\xb1 next", Number::integer, 1, "next"},
          {"\xca\xc7\xb5\xc4 next", Number::other, 0, "next"},
          {"\xca next", Number::other, 0, "next"},
          {"\xb7\xf1 next", Number::other, 0, "next"},
          {"\xe6\x98\xaf next", Number::other, 0, "next"},
      },
      Encoding::gbk, gbk_yes);
  // Without a label, 是 is a word like any other.
  expect_numbers({{"是 next", Number::other, 0, "next"}}, Encoding::utf8);
}

TEST(NumberWord, AHugeWordIsOneEntryThatMatchesNothing) {
  const std::string input = std::string(1 << 20, '9') + " 3";
  Scanner in(input);
  EXPECT_EQ(tovamir::take_number_word(in, Encoding::utf8).kind, Number::other);
  EXPECT_TRUE(tovamir::take_number_word(in, Encoding::utf8).is(3));
}

TEST(NumberWord, AHugeFullWidthWordIsOneEntryThatMatchesNothing) {
  std::string input;
  for (int i = 0; i < 1 << 18; ++i) input += "９";
  input += " ３";
  char buffer[7];  // a block size that splits the characters at every byte
  Trickle source(input, sizeof buffer);
  Scanner in(source, buffer, sizeof buffer);
  EXPECT_EQ(tovamir::take_number_word(in, Encoding::utf8).kind, Number::other);
  EXPECT_TRUE(tovamir::take_number_word(in, Encoding::utf8).is(3));
}

TEST(NameWord, KeepsWholeCharactersWithinFifteenBytesAndDropsTheRest) {
  struct Case {
    std::string input;
    const char* name;
  } const cases[] = {
      {"Lily next", "Lily"},
      {"ABCDEFGHIJKLMNO next", "ABCDEFGHIJKLMNO"},
      {"ABCDEFGHIJKLMNOPQRS next", "ABCDEFGHIJKLMNO"},
      {"李小明李小明 next", "李小明李小"},
      {"a李小明李小明 next", "a李小明李"},
      {std::string("a\0b next", 8), "a?b"},
      {std::string(100000, 'z') + " next", "zzzzzzzzzzzzzzz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    Trickle source(c.input);
    char block[2];
    Scanner in(source, block, sizeof block);
    tovamir::Name name{};
    ASSERT_TRUE(in.skip_space());
    tovamir::take_name(in, name, tovamir::Encoding::utf8);
    EXPECT_STREQ(name, c.name);
    ASSERT_TRUE(in.skip_space());
    tovamir::take_name(in, name, tovamir::Encoding::utf8);
    EXPECT_STREQ(name, "next");
  }
}

}  // namespace
