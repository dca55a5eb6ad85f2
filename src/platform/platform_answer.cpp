#include "platform/platform_answer.hpp"

#include "support/json_document.hpp"

namespace tessaloy {

AnswerKind JudgeAnswer(const std::string& status, const std::string& msg) {
  if (status == "1") return AnswerKind::Accepted;
  return status.empty() && msg.empty() ? AnswerKind::Unanswered : AnswerKind::Refused;
}

PlatformAnswer ReadPlatformAnswer(const JsonDocument& answer) {
  PlatformAnswer read;
  read.message = answer.GetText("msg");
  read.kind = JudgeAnswer(answer.GetText("status"), read.message);
  return read;
}

}  // namespace tessaloy
