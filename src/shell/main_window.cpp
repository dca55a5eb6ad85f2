#include "shell/main_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWindow>
#include <QTabWidget>
#include <QTimer>

#include "widgets/controls.hpp"
#include "widgets/qt_text.hpp"

namespace tessaloy {

MainWindow::MainWindow(const std::string& siteName, QWidget* parent) : QWidget(parent) {
  setObjectName("MainWindow");
  setWindowTitle("Tessaloy");
  move(50, 50);
  resize(804, 602);

  tabs_ = Make<QTabWidget>(this, "业务中心_选择夹", 0, 0, 802, 576);
  businessPage_ = AddPage("业务中心");
  memberPage_ = AddPage("网页版会员中心");

  setWindowTitle(Q("Marrowin--" + siteName + " 当前版本:1.8"));
  setWindowState(windowState() | Qt::WindowMaximized);
}

MainWindow::~MainWindow() = default;

// Qt's page starts below the tab bar; the surface on it is moved up and left by the page's offset, so
// that the rooms place their controls in the tab control's coordinates.
QWidget* MainWindow::AddPage(const char* name) {
  auto* page = new QWidget;
  auto* surface = new QWidget(page);
  surface->setObjectName(QString::fromUtf8(name));
  tabs_->addTab(page, QString::fromUtf8(name));
  page->installEventFilter(this);
  return surface;
}

void MainWindow::PlacePages() {
  for (QWidget* surface : {businessPage_, memberPage_}) {
    const QPoint offset = surface->parentWidget()->mapTo(tabs_, QPoint(0, 0));
    surface->setGeometry(QRect(-offset, tabs_->size()));
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
    PlacePages();
  return QWidget::eventFilter(watched, event);
}

void MainWindow::AddSizeRule(SizeRule rule) { sizeRules_.push_back(std::move(rule)); }

void MainWindow::ApplySizeRules() {
  tabs_->resize(frameGeometry().size());
  PlacePages();
  for (const SizeRule& rule : sizeRules_) rule(tabs_->size());
}

void MainWindow::showEvent(QShowEvent* event) {
  // Setting the state at creation makes the native window early; a web engine view then turns it into an
  // OpenGL window, and it is mapped without the maximised state. Given again here, just before the window
  // is mapped, the window manager maximises it.
  if (!event->spontaneous() && windowHandle() != nullptr)
    windowHandle()->setWindowStates(windowState() & ~Qt::WindowActive);
  QWidget::showEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || restoredOnce_) return;
  const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
  if ((old & Qt::WindowMaximized) && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) {
    restoredOnce_ = true;
    resizeToOuterSize_ = true;
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplySizeRules();
  // The window manager restores the size first mapped, which Qt gives as the inner size; 804 x 602 is
  // meant as the outer size, frame and caption included, now that the frame is known.
  if (resizeToOuterSize_ && windowState() == Qt::WindowNoState) {
    resizeToOuterSize_ = false;
    QTimer::singleShot(0, this, [this] {
      const QSize frame = frameGeometry().size() - size();
      if (windowState() == Qt::WindowNoState) resize(QSize(804, 602) - frame);
    });
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program; every setting was written when it changed.
  event->accept();
  QCoreApplication::quit();
}

}  // namespace tessaloy
