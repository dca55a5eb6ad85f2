// The shop panel in a function area of its own: its controls, the label from the shop session, its hooks.
#include "taobao/ui/shop_panel.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/program.hpp"
#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {

TEST(ShopPanel, ShowsTheSessionsShopAndReportsItsButtons) {
  Program program;
  program.shop.shopName = "演示小店";
  QGroupBox area;
  area.setObjectName("分组框_功能区");
  ShopPanel panel(&area, program.shopClient, program.shop);

  auto* label = area.findChild<QLabel*>(Q("店铺名称_标签"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), Q("演示小店"));
  EXPECT_EQ(panel.ShopLoginButton()->objectName(), Q("添加店铺_按扭"));
  EXPECT_EQ(panel.FetchOrdersButton()->objectName(), Q("订单获取_按扭1"));

  program.shop.shopName.clear();
  panel.ShowShop();
  EXPECT_EQ(label->text(), "");

  QSignalSpy logins(&panel, &ShopPanel::shopLoginClicked);
  QSignalSpy fetches(&panel, &ShopPanel::fetchOrdersClicked);
  area.show();
  QTest::mouseClick(panel.ShopLoginButton(), Qt::LeftButton);
  QTest::mouseClick(panel.FetchOrdersButton(), Qt::LeftButton);
  QTest::mouseClick(panel.FetchOrdersButton(), Qt::LeftButton);
  EXPECT_EQ(logins.count(), 1);
  EXPECT_EQ(fetches.count(), 2);
}

}  // namespace
}  // namespace tessaloy
