#pragma once
// The order differentiator: the platform keeps the receiver lines of the wanted order numbers.
#include <string>

#include "platform/platform_answer.hpp"

namespace tessaloy {

class JsonDocument;

inline constexpr char kDifferentiateUnanswered[] = "订单区分请求失败，没有得到平台的有效回复，请稍后再试。";

struct DifferentiatorAnswer {
  PlatformAnswer answer;
  std::string receiverLines;  // the kept lines, trimmed; meant only when the answer was accepted
};

DifferentiatorAnswer ReadDifferentiatorAnswer(const JsonDocument& answer);

// The message after a differentiation: the platform's "msg", or the failure above when no usable answer came.
std::string DifferentiatorMessage(const PlatformAnswer& answer);

}  // namespace tessaloy
