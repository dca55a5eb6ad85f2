#include "orders/checked_address_list.hpp"

namespace tessaloy {

void CheckedAddressList::Append(const std::vector<ReceiverAddress>& receivers) {
  rows_.reserve(rows_.size() + receivers.size());
  for (const ReceiverAddress& receiver : receivers) rows_.push_back({receiver, true, false});
}

void CheckedAddressList::SetChecked(std::size_t row, bool checked) {
  if (row < rows_.size()) rows_[row].checked = checked;
}

void CheckedAddressList::InvertChecks() {
  for (ListedRow& row : rows_) row.checked = !row.checked;
}

void CheckedAddressList::Remove(const std::vector<std::size_t>& rows) {
  std::vector<bool> gone(rows_.size(), false);
  for (const std::size_t i : rows)
    if (i < rows_.size()) gone[i] = true;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (gone[i]) continue;
    if (kept != i) rows_[kept] = std::move(rows_[i]);
    ++kept;
  }
  rows_.resize(kept);
}

void CheckedAddressList::MarkAsBought(const std::vector<std::size_t>& rows) {
  for (const std::size_t i : rows) {
    if (i >= rows_.size()) continue;
    rows_[i].checked = false;
    rows_[i].shownAsBought = true;
  }
}

std::vector<ReceiverAddress> CheckedAddressList::Receivers() const {
  std::vector<ReceiverAddress> receivers;
  receivers.reserve(rows_.size());
  for (const ListedRow& row : rows_) receivers.push_back(row.receiver);
  return receivers;
}

std::vector<ReceiverAddress> CheckedAddressList::Chosen() const {
  std::vector<ReceiverAddress> receivers;
  for (const ListedRow& row : rows_)
    if (row.checked) receivers.push_back(row.receiver);
  return receivers;
}

std::string CheckedAddressList::LinesText() const { return ReceiverLinesText(Receivers()); }

}  // namespace tessaloy
