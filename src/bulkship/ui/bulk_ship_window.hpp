#pragma once
// The bulk-shipping window: placed gift orders listed by time range.
#include <QDialog>

#include <cstddef>
#include <string>
#include <vector>

#include "bulkship/placed_orders.hpp"
#include "bulkship/shipping_run.hpp"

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

class JsonDocument;
struct Program;

// Checks that a shop is signed in, then the member level, and opens the BulkShipWindow modally over parent.
// The consign answers go to the savedAnswers folder.
void OpenBulkShipping(QWidget* parent, Program& program, bool shopSignedIn, const std::string& savedAnswers);

class BulkShipWindow : public QDialog {
  Q_OBJECT

 public:
  // Without the folder of the consign answers the list can be queried but not shipped.
  explicit BulkShipWindow(Program& program, QWidget* parent = nullptr, std::string savedAnswers = {});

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
    QPushButton* stopShippingButton = nullptr;   // 批量发货_停止发货_按扭 "停止": ends a run after the current row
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

  void OnOpen();
  void AdjustStartTime();
  void QueryPlacedOrders();
  void ShowLastOrders();
  void FillShipList(const JsonDocument& list);
  void LayOut();
  void RemoveSelectedOrders();
  // Copies the text of the list cell under the point (viewport coordinates).
  void CopyCellText(const QPoint& point);
  void CopySelectedOrders();  // "复制选中行": the selected rows as tab-separated text
  void ExportShipList();      // "导出": the whole list to a CSV or XLSX file
  // "开始发货": consigns every waiting row in the shop, then checks which orders left its paid orders.
  void StartShipping();
  void StopShipping();  // "停止"
  bool Shipping() const { return shipping_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;  // during a run: stop after the current row, then close

 private:
  void ShowOrders(const JsonDocument& answer);
  void WriteStartTime(const RangeTime& start);
  void AddCopyAndExport();
  void ShowRowCount();
  void AddShippingControls();
  void SetShippingControls(bool running);
  void ShowShippingProgress(const std::string& text);
  // The list's items as the run's rows, and a row's state written back: the one place the two meet.
  std::vector<ShippingRow> ShippingRows() const;
  void WriteShippingState(const std::vector<ShippingRow>& rows, std::size_t index);

  Program& program_;
  std::string savedAnswers_;
  bool shipping_ = false;
  bool stopRequested_ = false;
  bool closeAfterRun_ = false;
  bool opened_ = false;
  bool adjusting_ = false;
  bool columnsFitted_ = false;
};

}  // namespace tessaloy
