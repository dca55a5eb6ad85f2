#pragma once
// The shop part of the business centre's function area: the signed-in shop's name and the buttons of the
// store login (添加店铺_按扭) and the order fetch (订单获取_按扭1).
#include <QObject>

class QLabel;
class QPushButton;
class QWidget;

namespace tessaloy {

struct Program;

class ShopPanel : public QObject {
  Q_OBJECT

 public:
  // Builds the controls into the function area and shows the shop of program.shop.
  ShopPanel(QWidget* functionArea, Program& program);

  // The label 店铺名称_标签 shows program.shop's name again (after a store login or a sign-out).
  void ShowShop();

  QPushButton* ShopLoginButton() const { return shopLoginButton_; }    // 添加店铺_按扭
  QPushButton* FetchOrdersButton() const { return fetchOrdersButton_; }  // 订单获取_按扭1

 signals:
  void shopLoginClicked();    // 添加店铺_按扭 was clicked
  void fetchOrdersClicked();  // 订单获取_按扭1 was clicked

 private:
  Program& program_;
  QLabel* shopNameLabel_ = nullptr;
  QPushButton* shopLoginButton_ = nullptr;
  QPushButton* fetchOrdersButton_ = nullptr;
};

}  // namespace tessaloy
