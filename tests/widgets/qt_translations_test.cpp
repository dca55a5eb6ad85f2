// Qt's own texts come in Simplified Chinese once the program has loaded Qt's catalogues.
#include "widgets/qt_translations.hpp"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tessaloy {
namespace {

TEST(QtTranslations, StandardButtonsAndTheCalendarSpeakChinese) {
  ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance()));
  QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes |
                                                     QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QString::fromUtf8("是")));
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QString::fromUtf8("否")));
  QCalendarWidget calendar;
  EXPECT_EQ(calendar.locale().language(), QLocale::Chinese);
  EXPECT_EQ(QLocale().monthName(3), QString::fromUtf8("三月"));
}

}  // namespace
}  // namespace tessaloy
