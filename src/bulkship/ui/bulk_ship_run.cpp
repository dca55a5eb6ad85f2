// The bulk-shipping window's shipping run: "开始发货", its progress and "停止".
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "app/program.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "support/event_pump.hpp"

namespace tessaloy {

// Needs the start, query, last-orders and remove controls to exist already, since the closing
// SetShippingControls call sets them all. Both new widgets share the start button's parent, which
// owns them.
void BulkShipWindow::AddShippingControls() {
  QWidget* panel = ui.startShippingButton->parentWidget();
  ui.stopShippingButton = new QPushButton(QString::fromUtf8("停止"), panel);
  ui.stopShippingButton->setObjectName(QString::fromUtf8("批量发货_停止发货_按扭"));
  // Push buttons in a dialog are auto-default, so Enter could otherwise trigger this one.
  ui.stopShippingButton->setAutoDefault(false);
  ui.stopShippingButton->setEnabled(false);
  ui.stopShippingButton->setGeometry(655, 50, 60, 28);
  KeepUsableWhileWaiting(ui.stopShippingButton);
  ui.shippingProgress = new QLabel(panel);
  ui.shippingProgress->setObjectName(QString::fromUtf8("批量发货_发货进度_标签"));
  ui.shippingProgress->setGeometry(722, 30, 236, 58);  // under the row count
  ui.shippingProgress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ui.shippingProgress->setWordWrap(true);  // the closing counts take a second line
  connect(ui.startShippingButton, &QPushButton::clicked, this, &BulkShipWindow::StartShipping);
  connect(ui.stopShippingButton, &QPushButton::clicked, this, &BulkShipWindow::StopShipping);
  SetShippingControls(false);
}

// Starting depends on the shop and folder as well, while querying and removing rows depend only on
// whether a run is going. StartShipping also reads the start button's enabled state as its
// precondition.
void BulkShipWindow::SetShippingControls(bool running) {
  // Consigning needs a signed-in shop and the folder its answers are kept in.
  const bool canShip = program_.shop.SignedIn() && !runDirectory_.empty();
  ui.startShippingButton->setEnabled(!running && canShip);
  ui.stopShippingButton->setEnabled(running);
  // Rows must stay where the run read them until it ends.
  ui.queryButton->setEnabled(!running);
  ui.lastOrdersButton->setEnabled(!running);
  ui.removeSelectedAction->setEnabled(!running);
}

void BulkShipWindow::ShowShippingProgress(const std::string& text) { ui.shippingProgress->setText(Q(text)); }

// Row i of the result is top-level item i of the list; WriteShippingState relies on that match to
// write states back.
std::vector<ShippingRow> BulkShipWindow::ShippingRows() const {
  std::vector<ShippingRow> rows;
  const int count = ui.orderList->topLevelItemCount();
  rows.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    const QTreeWidgetItem* item = ui.orderList->topLevelItem(index);
    ShipListRow cells;
    for (int column = 0; column < kShipListColumns; ++column) cells[column] = S(item->text(column));
    rows.push_back(ShippingRowOf(cells));
  }
  return rows;
}

// Touches the state cell alone. An index without a list item or without a row is ignored.
void BulkShipWindow::WriteShippingState(const std::vector<ShippingRow>& rows, std::size_t index) {
  QTreeWidgetItem* item = ui.orderList->topLevelItem(static_cast<int>(index));
  if (item != nullptr && index < rows.size()) item->setText(kShipStateColumn, Q(rows[index].state));
}

void BulkShipWindow::StartShipping() {
  // Events run during the pauses of a run, so this slot can be entered again before the first call
  // returns.
  if (shipping_ || !ui.startShippingButton->isEnabled()) return;
  shipping_ = true;
  // A stop left over from the previous run would end this one at its first row.
  stopRequested_ = false;
  SetShippingControls(true);

  std::vector<ShippingRow> rows = ShippingRows();
  // A copy, so the whole run and its closing check use the shop signed in at the start, even if
  // program_.shop changes while events run.
  const ShopSession shop = program_.shop;
  const std::string savedAnswers = runDirectory_ + "/config/tmp";
  // The qualified name reaches the free function; unqualified, the member of the same name would
  // be found. The call returns only when the run is over, so the callbacks may hold rows and the
  // other locals by reference.
  const ShippingSummary summary = tessaloy::StartShipping(
      rows, ShippingCallbacks{
                .consign =
                    [&](const ConsignmentRecord& record) {
                      const WaitingFor waiting("正在发货：" + record.tradeId);
                      return ConsignOrder(shop, record, savedAnswers);
                    },
                .rowChanged = [&](std::size_t index) { WriteShippingState(rows, index); },
                .progress =
                    [&](int done, int total) {
                      // After a stop request the text reads, for example, "发货进度：3/10，正在停止",
                      // replacing the one StopShipping wrote.
                      ShowShippingProgress("发货进度：" + std::to_string(done) + "/" + std::to_string(total) +
                                           (stopRequested_ ? "，正在停止" : ""));
                    },
                .stopRequested = [this] { return stopRequested_; },
                .waitingOrderIds =
                    [&] {
                      // Replaces the count while the shop is asked, which happens before the first
                      // post if a row is unsettled and again after the posts.
                      ShowShippingProgress("正在到淘宝核对发货结果…");
                      const WaitingFor waiting("正在到淘宝核对发货结果");
                      return ReadWaitingOrderIds(
                          [&](int page) { return program_.shopClient.QuerySoldOrders(shop, page); });
                    },
            });
  // With an empty list the label is cleared and only the message box speaks.
  ui.shippingProgress->setText(summary.listEmpty ? QString() : Q(summary.message));
  ui.stopShippingButton->setEnabled(false);  // nothing left to stop while the closing message shows
  // Rows that did not ship or could not be checked need the shop keeper's look.
  (summary.failed + summary.unchecked > 0 ? ShowWarning : ShowMessage)(this, summary.message, "");
  // Cleared only after the message call returns, so until then a close request is still deferred
  // and a new start is refused.
  shipping_ = false;
  SetShippingControls(false);
  // Carries out the close that reject() put off; the base version is called because the decision
  // has already been made.
  if (closeAfterRun_) QDialog::reject();
}

// Sets a flag that the run asks for before each row it would handle, so rows already posted still
// get their check against the shop.
void BulkShipWindow::StopShipping() {
  if (!shipping_) return;
  stopRequested_ = true;
  // A second click would append the same suffix to the label again.
  ui.stopShippingButton->setEnabled(false);
  ShowShippingProgress(S(ui.shippingProgress->text()) + "，当前订单完成后停止");
}

// Escape and the title bar's close button both end up here. During a run the window must stay,
// because the callbacks still write to its widgets, so the close is remembered and the run asked
// to stop.
void BulkShipWindow::reject() {
  if (!shipping_) {
    QDialog::reject();
    return;
  }
  closeAfterRun_ = true;
  StopShipping();
}

}  // namespace tessaloy
