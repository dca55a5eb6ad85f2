/*
 * Builds the main window around a tab control with two pages and opens it maximized. Each resize
 * first fits the tab control to the window and then runs the added size rules in the order they
 * were added.
 */
#include "app/ui/main_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QTabWidget>

#include "app/ui/controls.hpp"
#include "app/ui/qt_text.hpp"

namespace tessaloy {

MainWindow::MainWindow(const std::string& siteName, QWidget* parent) : QWidget(parent) {
  setObjectName("MainWindow");
  setWindowTitle("Tessaloy");
  move(50, 50);
  resize(804, 602);

  tabs_ = Make<QTabWidget>(this, "业务中心_选择夹", 0, 0, 802, 576);
  // Created without a parent; addTab below hands both pages to the tab control, which then owns
  // them.
  businessPage_ = new QWidget;
  businessPage_->setObjectName("业务中心");
  memberPage_ = new QWidget;
  memberPage_->setObjectName("网页版会员中心");
  tabs_->addTab(businessPage_, "业务中心");
  tabs_->addTab(memberPage_, "网页版会员中心");

  setWindowTitle(Q("Marrowin--" + siteName + " 当前版本:1.8"));
  setWindowState(windowState() | Qt::WindowMaximized);
}

MainWindow::~MainWindow() = default;

void MainWindow::AddSizeRule(SizeRule rule) { sizeRules_.push_back(std::move(rule)); }

void MainWindow::ApplySizeRules() {
  // The rules receive the tab control's new size, so this must come before the loop.
  tabs_->resize(frameGeometry().size());
  for (const SizeRule& rule : sizeRules_) rule(tabs_->size());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplySizeRules();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program; every setting was written when it changed.
  event->accept();
  QCoreApplication::quit();
}

}  // namespace tessaloy
