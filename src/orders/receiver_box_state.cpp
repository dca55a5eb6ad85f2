#include "orders/receiver_box_state.hpp"

#include <fstream>
#include <iterator>

#include "support/text.hpp"
#include "support/write_all.hpp"

namespace tessaloy {
namespace {
std::string LastField(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  const size_t comma = line.rfind(',');
  return TrimText(comma == std::string_view::npos ? line : line.substr(comma + 1));
}
}  // namespace

std::unordered_set<std::string> LastFieldsOf(std::string_view text) {
  std::unordered_set<std::string> fields;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string field = LastField(text.substr(start, end - start));
    if (!field.empty()) fields.insert(std::move(field));
    start = end + 1;
  }
  return fields;
}

void PresentOrders::ReadFrom(std::string_view boxText) {
  std::unordered_set<std::string> numbers = LastFieldsOf(boxText);
  const std::lock_guard<std::mutex> hold(lock_);
  numbers_.swap(numbers);
}

void PresentOrders::AddLine(std::string_view line) {
  std::string field = LastField(line);
  if (field.empty()) return;
  const std::lock_guard<std::mutex> hold(lock_);
  numbers_.insert(std::move(field));
}

bool PresentOrders::Contains(const std::string& orderNumber) const {
  const std::lock_guard<std::mutex> hold(lock_);
  return numbers_.contains(orderNumber);
}

std::optional<std::string> ReadKeptReceivers(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

bool KeepReceivers(const std::string& path, std::string_view text) { return ReplaceFileWith(path, text); }

}  // namespace tessaloy
