#include "shell/main_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QWindow>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

#include "widgets/controls.hpp"
#include "widgets/message_box.hpp"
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
  SetMessageTitle(siteName);  // every message box carries the site's name too
  setWindowState(windowState() | Qt::WindowMaximized);
}

MainWindow::~MainWindow() = default;

// Qt's page starts below the tab bar; the surface on it is moved up and left by the page's offset, so
// that the rooms place their controls in the tab control's coordinates.
QWidget* MainWindow::AddPage(const char* name) {
  Page added;
  added.page = new QWidget;
  added.surface = new QWidget(added.page);
  added.surface->setObjectName(QString::fromUtf8(name));
  added.horizontal = new QScrollBar(Qt::Horizontal, added.page);
  added.vertical = new QScrollBar(Qt::Vertical, added.page);
  for (QScrollBar* bar : {added.horizontal, added.vertical}) {
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this, [this] { PlacePages(); });
  }
  tabs_->addTab(added.page, QString::fromUtf8(name));
  added.page->installEventFilter(this);
  pages_.push_back(added);
  return added.surface;
}

void MainWindow::PlacePages() {
  for (Page& page : pages_) PlacePage(page);
}

// The page shows the surface from its own top left corner on; where the surface's extent (its minimum
// size) reaches past the page, scroll bars bring the rest into view. The size rules still follow the tab.
void MainWindow::PlacePage(Page& page) {
  const QPoint offset = page.page->mapTo(tabs_, QPoint(0, 0));
  const QSize extent = page.surface->minimumSize();
  const int needWidth = extent.width() - offset.x();
  const int needHeight = extent.height() - offset.y();
  const int barWidth = page.vertical->sizeHint().width();
  const int barHeight = page.horizontal->sizeHint().height();
  bool horizontal = false;
  bool vertical = false;
  for (int pass = 0; pass < 2; ++pass) {  // one bar can make the other needed
    horizontal = needWidth > page.page->width() - (vertical ? barWidth : 0);
    vertical = needHeight > page.page->height() - (horizontal ? barHeight : 0);
  }
  const int shownWidth = page.page->width() - (vertical ? barWidth : 0);
  const int shownHeight = page.page->height() - (horizontal ? barHeight : 0);
  const QSignalBlocker quietHorizontal(page.horizontal);
  const QSignalBlocker quietVertical(page.vertical);
  page.horizontal->setVisible(horizontal);
  page.horizontal->setRange(0, horizontal ? needWidth - shownWidth : 0);
  page.horizontal->setPageStep(std::max(shownWidth, 1));
  page.horizontal->setGeometry(0, shownHeight, shownWidth, barHeight);
  page.vertical->setVisible(vertical);
  page.vertical->setRange(0, vertical ? needHeight - shownHeight : 0);
  page.vertical->setPageStep(std::max(shownHeight, 1));
  page.vertical->setGeometry(shownWidth, 0, barWidth, shownHeight);
  const QPoint scrolled(page.horizontal->value(), page.vertical->value());
  page.surface->setGeometry(QRect(-offset - scrolled, tabs_->size()));  // at least its minimum size
  page.horizontal->raise();
  page.vertical->raise();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
    PlacePages();
  // The wheel over a part of the page that does not scroll itself moves the page.
  if (event->type() == QEvent::Wheel) {
    for (Page& page : pages_) {
      if (watched != page.page || !page.vertical->isVisible()) continue;
      QCoreApplication::sendEvent(page.vertical, event);
      return true;
    }
  }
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
