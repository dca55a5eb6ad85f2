#pragma once
// The bulk-shipping window: placed gift orders listed by time range.

namespace tessaloy {

class MainWindow;
struct Program;

// Checks the shop name, then the member level, and opens the BulkShipWindow modally over the main window.
void OpenBulkShipping(MainWindow& window, Program& program);

}  // namespace tessaloy
