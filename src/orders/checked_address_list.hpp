#pragma once
// The checked-address list: the receivers that passed the format check, each with its check mark. The
// business-centre list only shows it; a purchase buys its checked rows.
#include <cstddef>
#include <string>
#include <vector>

#include "orders/receiver_address.hpp"

namespace tessaloy {

// One row of the checked-address list.
struct ListedRow {
  ReceiverAddress receiver;
  bool checked = false;
  bool shownAsBought = false;  // an earlier review unchecked it: checked now, it is wanted all the same
};

class CheckedAddressList {
 public:
  const std::vector<ListedRow>& Rows() const { return rows_; }
  std::size_t Size() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }

  void Clear() { rows_.clear(); }
  // Each receiver becomes a checked row at the end.
  void Append(const std::vector<ReceiverAddress>& receivers);
  void SetChecked(std::size_t row, bool checked);
  // Checked rows become unchecked and unchecked rows checked.
  void InvertChecks();
  // Removes the rows at these positions (any order, repeats allowed, positions past the end ignored).
  void Remove(const std::vector<std::size_t>& rows);
  // Unchecks the rows and remembers that they were left out as bought before.
  void MarkAsBought(const std::vector<std::size_t>& rows);

  std::vector<ReceiverAddress> Receivers() const;  // every row, top to bottom
  std::vector<ReceiverAddress> Chosen() const;     // the checked rows, top to bottom
  // Every row's receiver line with CR LF after each: what the receiver box holds after a deletion.
  std::string LinesText() const;

 private:
  std::vector<ListedRow> rows_;
};

}  // namespace tessaloy
