#include "bulkship/ui/bulk_ship_window.hpp"

#include <QLabel>

#include "app/ui/main_window.hpp"
#include "app/ui/message_box.hpp"

namespace tessaloy {

void OpenBulkShipping(MainWindow& window, Program&) {
  if (window.ui.shopNameLabel == nullptr || window.ui.shopNameLabel->text().isEmpty()) {
    ShowMessage(&window, "请先登陆店铺。");
    return;
  }
}

}  // namespace tessaloy
