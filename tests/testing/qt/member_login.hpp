#pragma once
// The seeds' demo member, logged in through the main window's login box as the shop keeper does.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/program_window.hpp"

namespace tessaloy::testing {

inline void LogInDemoMember(const ProgramWindow& window) {
  window.Find<QLineEdit>("用户帐号框")->setText("demo");
  window.Find<QLineEdit>("用户密码框")->setText("demo1234");
  QTest::mouseClick(window.Find<QPushButton>("登陆按扭"), Qt::LeftButton);
}

}  // namespace tessaloy::testing
