#pragma once
// The handlers of the business-centre tab: login, gifts and addresses, receiver check, differentiator,
// purchase and the checked-address list.
#include <QObject>

namespace tessaloy {

class MainWindow;
struct Program;

class BusinessCentre : public QObject {
  Q_OBJECT

 public:
  // Connects the handlers to the window's controls; lives as long as the window.
  BusinessCentre(MainWindow& window, Program& program);

  // The handlers, each run by its control (public so that benchmarks can run one directly).
  void Login();                 // 登陆按扭
  void CheckAddresses();        // 按钮1 and the differentiator
  void RefreshGiftPrice();      // 礼品列表 selection, after a check and after a deletion
  void ToggleDifferentiator();  // 订单区分器_按钮
  void DifferentiateOrders();   // 区分器_按扭
  void PurchaseGifts();         // 下单按扭
  void InvertChecks();          // header of column 0
  void DeleteSelectedRows();    // pop-up menu item "删除选中"

 private:
  void LoadGifts();
  void LoadSenderAddresses();
  void LogInMemberCentre();

  MainWindow& window_;
  Program& program_;
};

}  // namespace tessaloy
