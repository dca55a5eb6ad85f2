#include "widgets/ui_event_pump.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <optional>

#include "support/event_pump.hpp"
#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {

constexpr int kNoticeDelayMs = 300;  // a quick answer shows no notice, only the cursor for a moment
constexpr char kDefaultWaitText[] = "正在等待网络回复";
constexpr char kUsableWhileWaiting[] = "tessaloyUsableWhileWaiting";

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The window the person looks at: a modal one first, else the active one, else any shown window.
QWidget* FrontWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && !(top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip)) return top;
  }
  return nullptr;
}

// The widget an input event is for. The window system hands it to the QWindow first, which passes it on:
// the decision is made there, by the widget it will reach (under the pointer, holding the mouse, or with
// the focus), so that a real click on 取消 is not dropped before it gets to the button.
QWidget* ReceiverOf(QObject* target, QEvent* event) {
  if (auto* widget = qobject_cast<QWidget*>(target)) return widget;
  auto* window = qobject_cast<QWindow*>(target);
  if (!window) return nullptr;
  QWidget* top = nullptr;
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    if (candidate->windowHandle() == window) {
      top = candidate;
      break;
    }
  }
  if (!top) return nullptr;
  std::optional<QPoint> at;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      at = static_cast<QMouseEvent*>(event)->position().toPoint();
      break;
    case QEvent::Wheel:
      at = static_cast<QWheelEvent*>(event)->position().toPoint();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
      if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == top) return focus;
      return top;
    default:
      break;
  }
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber->window() == top) return grabber;
  if (at) {
    if (QWidget* under = top->childAt(*at)) return under;
  }
  return top;
}

class WaitGuard : public QObject {
 public:
  void Pump(PumpMode mode) {
    switch (mode) {
      case PumpMode::Waiting:
        if (!waiting_) Begin();
        if (closing_) StopWaiting();  // a close was asked for: no further wait before it happens
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        break;
      case PumpMode::WaitOver:
        if (waiting_) End();
        break;
      case PumpMode::LetEventsRun:
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        break;
    }
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!waiting_) return false;
    if (event->type() == QEvent::Close) {
      auto* window = qobject_cast<QWidget*>(target);
      if (closing_ || !window || !window->isWindow()) return false;
      closing_ = true;
      closeTarget_ = window;
      StopWaiting();
      event->ignore();
      return true;
    }
    if (!IsUserInput(event->type())) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      StopWaiting();
      return true;
    }
    QWidget* receiver = ReceiverOf(target, event);
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    // The notice's own cancel button takes the mouse; everything else waits its turn by being dropped.
    if (cancel_ && receiver == cancel_.data() && !key) return false;
    // A modal box that the waiting call opened itself (a download's progress) belongs to the wait.
    if (receiver && OpenedDuringTheWait(receiver->window())) return false;
    for (QWidget* widget = receiver; widget; widget = widget->parentWidget()) {
      if (widget->property(kUsableWhileWaiting).toBool()) return false;
    }
    return true;
  }

 private:
  void Begin() {
    waiting_ = true;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    qApp->installEventFilter(this);
    host_ = FrontWindow();
    modalAtBegin_ = QApplication::activeModalWidget();
    text_ = WaitText().empty() ? std::string(kDefaultWaitText) : WaitText();
    if (!noticeTimer_) {
      noticeTimer_ = new QTimer(this);
      noticeTimer_->setSingleShot(true);
      connect(noticeTimer_, &QTimer::timeout, this, [this] { ShowNotice(); });
    }
    noticeTimer_->start(kNoticeDelayMs);
  }

  void End() {
    waiting_ = false;
    noticeTimer_->stop();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (notice_) {
      notice_->hide();
      notice_->deleteLater();
    }
    notice_ = nullptr;
    cancel_ = nullptr;
    if (closing_) {
      // The close that was asked for during the wait, now that the wait is over.
      QTimer::singleShot(0, this, [this] {
        if (closeTarget_) closeTarget_->close();
        closing_ = false;
        closeTarget_ = nullptr;
      });
    }
  }

  bool OpenedDuringTheWait(QWidget* window) const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && window == modal && modal != modalAtBegin_.data() && modal != host_.data();
  }

  void ShowNotice() {
    if (!waiting_ || !host_ || notice_) return;
    auto* notice = new QFrame(host_);
    notice->setObjectName(kWaitNoticeName);
    notice->setFrameShape(QFrame::StyledPanel);
    notice->setFrameShadow(QFrame::Raised);
    notice->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(notice);
    auto* label = new QLabel(Q(text_ + "，请稍候……（按 Esc 取消）"), notice);
    label->setObjectName(kWaitNoticeTextName);
    auto* cancel = new QPushButton(Q("取消"), notice);
    cancel->setObjectName(kWaitNoticeCancelName);
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QPushButton::clicked, this, [] { StopWaiting(); });
    layout->addWidget(label);
    layout->addWidget(cancel);
    notice->adjustSize();
    notice->move((host_->width() - notice->width()) / 2, (host_->height() - notice->height()) / 3);
    notice->show();
    notice->raise();
    notice_ = notice;
    cancel_ = cancel;
  }

  bool waiting_ = false;
  bool closing_ = false;
  QPointer<QWidget> closeTarget_;
  QPointer<QWidget> host_;
  QPointer<QWidget> modalAtBegin_;
  QPointer<QFrame> notice_;
  QPointer<QPushButton> cancel_;
  QTimer* noticeTimer_ = nullptr;
  std::string text_;
};

}  // namespace

std::string StoppedWaitMessage() {
  constexpr std::string_view kUnderWay = "正在";
  std::string_view what = WaitText();
  if (what.starts_with(kUnderWay)) what.remove_prefix(kUnderWay.size());
  return "已停止" + std::string(what.empty() ? std::string_view("等待") : what);
}

void KeepUsableWhileWaiting(QWidget* widget) { widget->setProperty(kUsableWhileWaiting, true); }

void InstallUiEventPump() {
  static WaitGuard* guard = new WaitGuard;  // lives as long as the application's event loop
  SetEventPump([](PumpMode mode) { guard->Pump(mode); });
}

}  // namespace tessaloy
