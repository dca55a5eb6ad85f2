#pragma once
// Receivers pasted from chats and spreadsheets ("张三 13800000000 浙江省杭州市西湖区文三路1号",
// "收件人：李四，电话：139-0000-0000，地址：…", tab-separated rows, the four-line forms of shop apps) turned
// into receiver lines that the format check accepts, with the province, city and district names of the
// region table.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "orders/receiver_address.hpp"

namespace tessaloy {

// The receiver of one free-form line, or nothing when the line lacks one of: a mobile number (11 digits
// starting with 1, spaces, hyphens and brackets removed) or a landline with its area code ("0571-88888888",
// "(010)62751234"); a province, city and district of the region table (or one of their other names),
// followed by a street address; a name of 2 to 10 characters. A run of digits standing on its own (a Taobao
// order number, a zip code) becomes the zipcode field; a remark after "备注:" or "留言:" is left out.
std::optional<ReceiverAddress> RecogniseAddress(std::string_view line);

// The receiver line of a recognised receiver. With an empty zipcode the line ends in two commas, so that
// the check still finds four fields.
std::string RecognisedLine(const ReceiverAddress& receiver);

struct AddressRecognition {
  std::string text;            // recognised receivers as receiver lines, the rest as it was; CR LF
  std::size_t recognised = 0;  // receiver lines written
  std::size_t duplicates = 0;  // receivers left out because the paste already had their mobile and street
  std::size_t unread = 0;      // lines that are neither blank, nor receiver lines already, nor recognised
  std::optional<std::size_t> firstUnread;  // 0-based number of the first unread line in text
};

// The receivers of a paste (LF or CR LF). Consecutive lines holding at most one mobile number and one
// region are read as one receiver; one line holding two mobile numbers, each with its own region, as two.
// Blank lines and lines that the check already accepts stay as they are and are never joined to others.
AddressRecognition RecogniseAddresses(std::string_view text);

// For the shop keeper: how many receivers became receiver lines, how many repeated ones were left out, and
// how many lines were left as they were.
std::string RecognitionMessage(const AddressRecognition& recognition);

}  // namespace tessaloy
