#include "platform/differentiator.hpp"

#include "support/json_document.hpp"
#include "support/text.hpp"

namespace tessaloy {

DifferentiatorAnswer ReadDifferentiatorAnswer(const JsonDocument& answer) {
  return {ReadPlatformAnswer(answer), TrimText(answer.GetText("address"))};
}

std::string DifferentiatorMessage(const PlatformAnswer& answer) {
  return answer.kind == AnswerKind::Unanswered ? kDifferentiateUnanswered : answer.message;
}

}  // namespace tessaloy
