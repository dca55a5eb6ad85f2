#pragma once
// The order differentiator: the platform keeps the receiver lines of the wanted order numbers.
#include <string>

namespace tessaloy {

inline constexpr char kDifferentiateUnanswered[] = "订单区分请求失败，没有得到平台的有效回复，请稍后再试。";

// The message after a differentiation: the platform's "msg", or the failure above when no usable answer came.
std::string DifferentiatorMessage(const std::string& status, const std::string& msg);

}  // namespace tessaloy
