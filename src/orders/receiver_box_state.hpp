#pragma once
// What the receiver box holds beyond its widget: the order numbers standing in it, kept for a fetch that asks
// from its own thread, and the file that keeps the box's text from one start to the next.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tessaloy {

// The last field of every line (after its last ","; the whole line when it has none), trimmed; empty ones
// left out. A fetched line carries its Taobao order number there.
std::unordered_set<std::string> LastFieldsOf(std::string_view text);

// The order numbers present in the box. The window keeps it up to date; a fetch asks from its own thread.
class PresentOrders {
 public:
  void ReadFrom(std::string_view boxText);  // the whole set anew
  void AddLine(std::string_view line);      // a line that went into the box
  bool Contains(const std::string& orderNumber) const;

 private:
  mutable std::mutex lock_;
  std::unordered_set<std::string> numbers_;
};

// The box's text as the last run left it (UTF-8, lines ended by CR LF); nullopt when there is no such file.
std::optional<std::string> ReadKeptReceivers(const std::string& path);
// Replaces the file in one step, readable by the owner only; false when it could not be written.
bool KeepReceivers(const std::string& path, std::string_view text);

}  // namespace tessaloy
