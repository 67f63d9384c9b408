#pragma once
// What the program shows, in UTF-8 with line feeds, written out once for every
// test: what a dialogue must show is stated here, not taken from the program.

#include <string>
#include <string_view>

namespace testing_support::texts {

// The menu, drawn on every pass: the banner line, then the choices; the
// prompt ends without a line break.
// Arrays, so that they are in place before any other text is made of them.
inline constexpr char kBanner[] = "\t\t\t\t****Tovamir****\t\t\t\t\n";
inline constexpr char kChoices[] = "\t\t\t\t1.开始测验\n\t\t\t\t2.排行榜\n\t\t\t\t3.退出\n\t\t\t\t请选择：";
inline const std::string kMenu = std::string(kBanner) + kChoices;
inline const std::string kChoose = "请选择：";

// The verdicts after each attempt, and the end of a missed question, which
// follows its revealed answer.
inline const std::string kRight = "回答正确\n";
inline const std::string kTryAgain = "回答错误，请重新回答\n";
inline const std::string kLastChance = "回答错误，还有最后一次机会，请重新认真回答\n";
// The revealed answer is the words before the number, the number, and the
// line that moves on: revealed(answer) is the whole message.
inline const std::string kAnswerWas = "回答错误，正确答案为:";
inline const std::string kMovingOn = "自动进入下一题...";
inline std::string revealed(int answer) { return kAnswerWas + std::to_string(answer) + "\n" + kMovingOn; }

// The close of a quiz: a line, then the grade on a line of its own.
inline const std::string kAllDone = "您已完成所有十道题目\n";
inline const std::string kSmart = "您的水平：SMART";
inline const std::string kGood = "您的水平：GOOD";
inline const std::string kOk = "您的水平：OK";
inline const std::string kPass = "您的水平：PASS";
inline const std::string kTryHarder = "TRY AGAIN";

// The recording: the offer, the name prompt and what became of the record.
inline const std::string kOffer = "您的分数已上榜，是否记录？\n1.是\n2.否\n";
inline const std::string kAskName = "请输入您的名称：";
inline const std::string kRecorded = "已记录";
inline const std::string kNotRecorded = "记录失败";

// The listing: a title line, ten rows, and a prompt without a line break.
inline const std::string kListing = "排行榜：\n";
inline const std::string kBack = "输入任意字返回";
inline const std::string kDefaultRows =
    "1  xxx            0\n2  xxx            0\n3  xxx            0\n"
    "4  xxx            0\n5  xxx            0\n6  xxx            0\n"
    "7  xxx            0\n8  xxx            0\n9  xxx            0\n"
    "10 xxx            0\n";
// The built-in board as the file holds it.
inline const std::string kDefaultBoard = "0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx 0 xxx ";

// The control sequences written on a terminal that takes them: the alternate
// screen, entered once before the first clear and left at the end; a clear;
// the menu's colours.
inline const std::string kEnter = "\033[?1049h";
inline const std::string kLeave = "\033[0m\033[?1049l";
inline const std::string kClear = "\033[H\033[2J";
inline const std::string kColour = "\033[30;107m\033[2J";

// `text` as a terminal shows it: the terminal turns each line feed into CR LF.
inline std::string on_terminal(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

}  // namespace testing_support::texts
