#pragma once
// The bulk-shipping window: placed gift orders listed by time range, and their Taobao orders confirmed as
// shipped.
#include <QDialog>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "widgets/file_dialog.hpp"
#include "bulkship/placed_orders.hpp"
#include "bulkship/ship_list.hpp"
#include "bulkship/shipping_run.hpp"
#include "orders/purchase.hpp"
#include "orders/purchase_ledger.hpp"

class QAction;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace tessaloy {

class BackgroundJob;
struct Program;

// The files of the run directory that bulk shipping uses.
struct BulkShipFiles {
  std::string savedAnswers;  // the folder the consign answers go to
  std::string ledger;        // the purchase ledger, which keeps the consignments
  SaveFolder exportFolder;   // where the export's dialog starts and keeps its folder
};

// Checks that a shop is signed in, then the member level, and opens the BulkShipWindow modally over parent.
// After a purchase it is handed what was bought.
void OpenBulkShipping(QWidget* parent, Program& program, bool shopSignedIn, const BulkShipFiles& files,
                      std::optional<PlacedPurchase> purchase = std::nullopt);

class BulkShipWindow : public QDialog {
  Q_OBJECT

 public:
  // Without the run directory's files the list can be queried but not shipped, and no ledger is kept.
  explicit BulkShipWindow(Program& program, QWidget* parent = nullptr, BulkShipFiles files = {},
                          std::optional<PlacedPurchase> purchase = std::nullopt);
  ~BulkShipWindow() override;

  // The controls; each one's objectName() is its name in the program ("批量发货_订单信息_列表框", ...).
  struct Controls {
    QGroupBox* queryGroup = nullptr;       // 批量发货_订单查询_分组框
    QFrame* queryPanel = nullptr;          // 外形框_时间选择_背板
    QLabel* startCaption = nullptr;        // "开始时间："
    QDateTimeEdit* startDate = nullptr;    // 日期框_开始日期
    QDateTimeEdit* startHour = nullptr;    // 日期框_开始日期_时钟
    QLabel* startColon = nullptr;          // "："
    QDateTimeEdit* startMinute = nullptr;  // 日期框_开始日期_分钟
    QLabel* startPicture = nullptr;        // 图片框_开始日期
    QLabel* endCaption = nullptr;          // "结束时间："
    QDateTimeEdit* endDate = nullptr;      // 日期框_结束日期
    QDateTimeEdit* endHour = nullptr;      // 日期框_结束日期_时钟
    QLabel* endColon = nullptr;            // "："
    QDateTimeEdit* endMinute = nullptr;    // 日期框_结束日期_分钟
    QLabel* endPicture = nullptr;          // 图片框_结束日期
    QLabel* orderNumberCaption = nullptr;  // "订单编号:"
    QLineEdit* orderNumber = nullptr;      // 批量发货_订单号_编辑框
    QPushButton* queryButton = nullptr;    // 批量发货_订单查询_按扭
    QPushButton* lastOrdersButton = nullptr;  // 批量发货_最后订单_按扭
    QPushButton* startShippingButton = nullptr;  // 批量发货_开始发货_按扭
    QLabel* rowCount = nullptr;            // 批量发货_订单数_标签: how many rows the list holds
    QPushButton* stopShippingButton = nullptr;   // 批量发货_停止发货_按扭 "停止": ends a run at once
    QLabel* shippingProgress = nullptr;          // 批量发货_发货进度_标签: rows done of the run's rows
    QTreeWidget* orderList = nullptr;      // 批量发货_订单信息_列表框
    QMenu* popupMenu = nullptr;            // 右键菜单
    QAction* removeSelectedAction = nullptr;  // its item "从待发货列表中删除选中"
    QAction* copyRowsAction = nullptr;     // its item "复制选中行", also Ctrl+C on the list
    QAction* exportAction = nullptr;       // its item "导出"
  };
  Controls ui;

  // Start and end of the range as the boxes show them.
  RangeTime StartTime() const;
  RangeTime EndTime() const;

  // The list's rows, as the run and the ledger see them.
  const std::vector<ShippingRow>& Rows() const { return rows_; }

  void OnOpen();
  void AdjustStartTime();
  void QueryPlacedOrders();
  void ShowLastOrders();
  void FillShipList(const std::vector<PlacedOrder>& orders);
  void LayOut();
  void RemoveSelectedOrders();
  // Copies the text of the list cell under the point (viewport coordinates).
  void CopyCellText(const QPoint& point);
  void CopySelectedOrders();  // "复制选中行": the selected rows as tab-separated text
  void ExportShipList();      // "导出": the whole list to a CSV or XLSX file
  // "开始发货": consigns every waiting row in the shop, then checks which orders left its paid orders. The
  // run goes on off the UI thread; the list keeps scrolling, selecting and copying meanwhile.
  void StartShipping();
  void StopShipping();  // "停止" and Esc: the request under way ends at once
  bool Shipping() const { return shipping_; }

 signals:
  void shippingEnded();  // a run has ended and its closing message has been answered

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;  // during a run: asks, then stops the run and closes once it has ended
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildQueryControls();
  void BuildList();
  // False (and a message) when the answer gave no orders; the list then stays as it was.
  bool ShowOrders(const PlacedOrdersAnswer& placed);
  void ShowRows();
  void ShowRowCount();
  void WriteStartTime(const RangeTime& start);
  void ShowRecordedConsignments(const std::string& tradeId);
  void SetShippingControls(bool running);
  void ShowShippingProgress(const std::string& text);
  void WriteShippingState(std::size_t index);
  struct ShippingRun;
  // What the run on the worker is given: its own copies of the shop session, the rows and the files; every
  // answer for the window goes back as a post.
  ShippingCallbacks ShippingCallbacksFor(ShippingRun& run);
  void ShippingEnded(const ShippingSummary& summary, std::vector<ShippingRow> rows);
  // The ledger, opened on first use; nullptr (after one warning) when it cannot be.
  PurchaseLedger* Ledger();

  Program& program_;
  BulkShipFiles files_;
  std::optional<PlacedPurchase> purchase_;
  std::vector<ShippingRow> rows_;
  std::vector<ConsignmentEntry> recorded_;  // what the ledger knew of the listed orders at the last fill
  PurchaseLedger ledger_;
  bool ledgerTried_ = false;
  bool shipping_ = false;
  bool closeAfterRun_ = false;
  bool askingToClose_ = false;
  std::string ledgerProblem_;               // the first ledger write that failed during a run
  bool opened_ = false;
  bool adjusting_ = false;
  bool columnsFitted_ = false;
  int columns_ = 0;  // the list's columns: the shop's only with several shops
  std::unique_ptr<BackgroundJob> shippingJob_;  // last: stopped and joined before the rest goes
};

}  // namespace tessaloy
