#include "orders/differentiator.hpp"

#include "orders/purchase.hpp"

namespace tessaloy {

std::string DifferentiatorMessage(const std::string& status, const std::string& msg) {
  return JudgeAnswer(status, msg) == AnswerKind::Unanswered ? kDifferentiateUnanswered : msg;
}

}  // namespace tessaloy
