// The Windows console build under Wine: GBK texts, CR LF line ends from the
// text-mode console, and the same file format.

#include <gtest/gtest.h>

#include <string>

#include "program.h"
#include "support.h"

namespace {

using testing_support::Program;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::write_file;

// The texts as the Windows build writes them: GBK, each line feed as CR LF.
const std::string kMenu =
    "\t\t\t\t****Tovamir****\t\t\t\t\r\n"
    "\t\t\t\t1.\xbf\xaa\xca\xbc\xb2\xe2\xd1\xe9\r\n"          // 1.开始测验
    "\t\t\t\t2.\xc5\xc5\xd0\xd0\xb0\xf1\r\n"                  // 2.排行榜
    "\t\t\t\t3.\xcd\xcb\xb3\xf6\r\n"                          // 3.退出
    "\t\t\t\t\xc7\xeb\xd1\xa1\xd4\xf1\xa3\xba";               // 请选择：
const std::string kRight = "\xbb\xd8\xb4\xf0\xd5\xfd\xc8\xb7\r\n";  // 回答正确
const std::string kDone = "\xc4\xfa\xd2\xd1\xcd\xea\xb3\xc9\xcb\xf9\xd3\xd0\xca\xae\xb5\xc0\xcc\xe2\xc4\xbf\r\n";
const std::string kSmart = "\xc4\xfa\xb5\xc4\xcb\xae\xc6\xbd\xa3\xbaSMART\r\n";  // 您的水平：SMART
const std::string kOffer =
    "\xc4\xfa\xb5\xc4\xb7\xd6\xca\xfd\xd2\xd1\xc9\xcf\xb0\xf1\xa3\xac\xca\xc7\xb7\xf1\xbc\xc7\xc2\xbc\xa3\xbf\r\n"
    "1.\xca\xc7\r\n2.\xb7\xf1\r\n";
const std::string kAskName = "\xc7\xeb\xca\xe4\xc8\xeb\xc4\xfa\xb5\xc4\xc3\xfb\xb3\xc6\xa3\xba";
const std::string kRecorded = "\xd2\xd1\xbc\xc7\xc2\xbc";                                    // 已记录
const std::string kListing = "\xc5\xc5\xd0\xd0\xb0\xf1\xa3\xba\r\n";                        // 排行榜：
const std::string kBack = "\xca\xe4\xc8\xeb\xc8\xce\xd2\xe2\xd7\xd6\xb7\xb5\xbb\xd8";      // 输入任意字返回
// 李小明李小明李小: sixteen bytes, of which seven whole characters fit.
const std::string kLongName = "\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1\xc3\xf7\xc0\xee\xd0\xa1";
const std::string kKeptName = kLongName.substr(0, 14);

struct Windows : testing::Test {
  ScratchDirectory scratch;
  Program::Options options() const {
    Program::Options made;
    made.directory = scratch.path().string();
    made.terminal = false;
    made.command = {"wine", TOVAMIR_WINDOWS_PROGRAM};
    made.environment = {{"WINEPREFIX", TOVAMIR_WINE_PREFIX}, {"WINEDEBUG", "-all"}};
    return made;
  }
};

TEST_F(Windows, DrawsTheMenuInGbkAndQuits) {
  Program program(options());
  program.type("4\n3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_EQ(program.output(), kMenu + kMenu);
  EXPECT_TRUE(scratch.names().empty());
}

TEST_F(Windows, AQuizIsRecordedUnderAGbkNameAndListed) {
  Program program(options());
  ASSERT_NE(program.wait_for(kMenu, 0, 60), std::string::npos);
  program.type("1\n");
  const std::size_t from = testing_support::answer_all_right(program, " = \r\n", kRight, 20);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(program.wait_for(kDone + kSmart + kOffer, from, 20), std::string::npos);
  program.type("1\n" + kLongName + "\n");
  ASSERT_NE(program.wait_for(kAskName + kRecorded, from, 20), std::string::npos);
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"),
            "100 " + kKeptName + " 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ");

  program.type("2\n");
  const std::size_t listed = program.wait_for(kBack, from, 20);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_NE(program.output().find(kListing + "1  " + kKeptName + " 100\r\n2  xxx            0\r\n"),
            std::string::npos);
  program.type("x\n3\n");
  EXPECT_EQ(program.wait_exit(30), 0);
}

TEST_F(Windows, TheListingReadsTheSameFileFormat) {
  write_file(scratch.path() / "ranking.txt", "95 \xc0\xee\xd0\xa1\xc3\xf7\r\n90 Bob\r\n");
  Program program(options());
  program.type("2\nx\n3\n");
  EXPECT_EQ(program.wait_exit(60), 0);
  EXPECT_NE(program.output().find(kListing + "1  \xc0\xee\xd0\xa1\xc3\xf7         95\r\n"
                                             "2  Bob            90\r\n3  xxx            0\r\n"),
            std::string::npos);
  EXPECT_EQ(read_file(scratch.path() / "ranking.txt"), "95 \xc0\xee\xd0\xa1\xc3\xf7\r\n90 Bob\r\n");
}

}  // namespace
