#pragma once
// The price sum of the gift label: unit price times the rows of the checked-address list.
#include <string>

namespace tessaloy {

// The price text's leading decimal number as a float (0 when it does not begin with one), times the
// count, rounded to two places with halves away from zero, written as "%.13g" writes it.
std::string GiftPriceTotal(const std::string& priceText, int rowCount);

// "当前礼品单价:<price>元，需【<price>元/单】*【<count>单】=【<total>】元"
std::string GiftPriceCaption(const std::string& priceText, int rowCount);

// The caption of a preselected gift right after a load, before the first refresh.
std::string GiftUnitPriceCaption(const std::string& priceText);

}  // namespace tessaloy
