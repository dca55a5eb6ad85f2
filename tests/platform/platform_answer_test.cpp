#include "platform/platform_answer.hpp"

#include <gtest/gtest.h>

#include "support/json_document.hpp"

namespace tessaloy {
namespace {

TEST(PlatformAnswer, StatusAndMessageDecideTheKind) {
  EXPECT_EQ(JudgeAnswer("1", ""), AnswerKind::Accepted);
  EXPECT_EQ(JudgeAnswer("0", ""), AnswerKind::Refused);
  EXPECT_EQ(JudgeAnswer("1 ", "x"), AnswerKind::Refused);
  EXPECT_EQ(JudgeAnswer("", "请重新登陆"), AnswerKind::Refused);  // the platform spoke, without a status
  EXPECT_EQ(JudgeAnswer("", ""), AnswerKind::Unanswered);
}

TEST(PlatformAnswer, ReadsTheAnswerDocument) {
  struct Case {
    const char* answer;  // as the request gave it; "" for a failed request
    AnswerKind kind;
    const char* message;
  };
  const Case cases[] = {
      {R"({"status":"1","msg":"下单成功"})", AnswerKind::Accepted, "下单成功"},
      {R"({"status":1,"msg":"ok"})", AnswerKind::Accepted, "ok"},  // a number reads as its text
      {R"({"status":"0","msg":"余额不足"})", AnswerKind::Refused, "余额不足"},
      {R"({"status":"0"})", AnswerKind::Refused, ""},
      {R"({"msg":"请重新登陆"})", AnswerKind::Refused, "请重新登陆"},
      {R"({"list":[{"status":"1","msg":"inner"}]})", AnswerKind::Unanswered, ""},  // only the top level counts
      {"<html><body>登录</body></html>", AnswerKind::Unanswered, ""},
      {R"({"status":"1","msg")", AnswerKind::Unanswered, ""},  // cut short
      {"", AnswerKind::Unanswered, ""},
  };
  for (const Case& c : cases) {
    JsonDocument document;
    document.Parse(c.answer, false);
    const PlatformAnswer answer = ReadPlatformAnswer(document);
    EXPECT_EQ(answer.kind, c.kind) << c.answer;
    EXPECT_EQ(answer.message, c.message) << c.answer;
    EXPECT_EQ(answer.Accepted(), c.kind == AnswerKind::Accepted) << c.answer;
  }
}

}  // namespace
}  // namespace tessaloy
