#pragma once
// How the Gift platform took a request: the one reading of an answer's "status" and "msg".
#include <string>

namespace tessaloy {

class JsonDocument;

enum class AnswerKind {
  Accepted,    // "status" is exactly "1": the platform did what was asked
  Refused,     // the platform answered otherwise; its "msg" says why (it may be empty)
  Unanswered,  // neither a "status" nor a "msg": the request failed or the answer was not JSON
};

struct PlatformAnswer {
  AnswerKind kind = AnswerKind::Unanswered;
  std::string message;  // the platform's "msg", as it came

  bool Accepted() const { return kind == AnswerKind::Accepted; }
};

AnswerKind JudgeAnswer(const std::string& status, const std::string& msg);

// The judge applied to the answer's top-level "status" and "msg".
PlatformAnswer ReadPlatformAnswer(const JsonDocument& answer);

}  // namespace tessaloy
