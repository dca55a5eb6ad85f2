#pragma once
// The bulk-shipping window: placed gift orders listed by time range.
#include <QDialog>

#include "bulkship/placed_orders.hpp"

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
void OpenBulkShipping(QWidget* parent, Program& program, bool shopSignedIn);

class BulkShipWindow : public QDialog {
  Q_OBJECT

 public:
  explicit BulkShipWindow(Program& program, QWidget* parent = nullptr);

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

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowOrders(const JsonDocument& answer);
  void WriteStartTime(const RangeTime& start);
  void AddCopyAndExport();
  void ShowRowCount();

  Program& program_;
  bool opened_ = false;
  bool adjusting_ = false;
  bool columnsFitted_ = false;
};

}  // namespace tessaloy
