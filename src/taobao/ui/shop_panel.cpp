#include "taobao/ui/shop_panel.hpp"

#include "app/program.hpp"
#include "app/ui/controls.hpp"
#include "app/ui/qt_text.hpp"

namespace tessaloy {

ShopPanel::ShopPanel(QWidget* functionArea, Program& program) : program_(program) {
  QWidget* g = functionArea;
  Label(g, "标签7", 17, 74, 56, 24, "淘宝店铺：");
  shopNameLabel_ = Label(g, "店铺名称_标签", 77, 75, 196, 24);
  shopLoginButton_ = Button(g, "添加店铺_按扭", 282, 71, 59, 28, "店铺登陆");
  fetchOrdersButton_ = Button(g, "订单获取_按扭1", 347, 72, 59, 28, "订单获取");
  connect(shopLoginButton_, &QPushButton::clicked, this, &ShopPanel::shopLoginClicked);
  connect(fetchOrdersButton_, &QPushButton::clicked, this, &ShopPanel::fetchOrdersClicked);
  ShowShop();
}

void ShopPanel::ShowShop() { shopNameLabel_->setText(Q(program_.shop.shopName)); }

}  // namespace tessaloy
