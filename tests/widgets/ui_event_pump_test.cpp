#include "widgets/ui_event_pump.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/event_pump.hpp"

namespace tessaloy {
namespace {

class Receiver : public QObject {
 public:
  bool got = false;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) got = true;
    return QObject::event(e);
  }
};

// While a request waits, posted work (timers, repaints, queued calls) goes on.
TEST(UiEventPump, BothModesRunPendingEvents) {
  InstallUiEventPump();
  for (const PumpMode mode : {PumpMode::Waiting, PumpMode::LetEventsRun}) {
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    Receiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    for (int i = 0; i < 50 && !(fired && receiver.got); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the let-events-run throttle
      PumpEvents(mode);
    }
    EXPECT_TRUE(fired);
    EXPECT_TRUE(receiver.got);
    PumpEvents(PumpMode::WaitOver);
  }
  SetEventPump({});
}

// A click as the window system delivers it: to the QWindow, at the control's place in it.
void ClickThroughWindow(QWidget* control) {
  QWidget* top = control->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, control->mapTo(top, control->rect().center()));
}

// During a wait, a real click reaches the notice's 取消 and a control kept usable, and no other control.
TEST(UiEventPump, RealClicksReachCancelAndUsableControlsOnly) {
  InstallUiEventPump();
  QWidget window;
  window.resize(400, 300);
  auto* other = new QPushButton("other", &window);
  other->setGeometry(10, 10, 80, 30);
  auto* usable = new QPushButton("usable", &window);
  usable->setGeometry(100, 10, 80, 30);
  KeepUsableWhileWaiting(usable);
  int otherClicks = 0, usableClicks = 0;
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
  QObject::connect(usable, &QPushButton::clicked, [&] { ++usableClicks; });
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const WaitingFor waiting("正在测试");
  bool clicked = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (PumpEvents(PumpMode::Waiting) && std::chrono::steady_clock::now() < deadline) {
    auto* cancel = window.findChild<QPushButton*>(kWaitNoticeCancelName);
    if (cancel == nullptr || !cancel->isVisible() || clicked) continue;
    clicked = true;
    ClickThroughWindow(other);
    ClickThroughWindow(usable);
    ClickThroughWindow(cancel);
  }
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(WaitStopped()) << "取消 stopped the wait";
  PumpEvents(PumpMode::WaitOver);
  EXPECT_EQ(otherClicks, 0);
  EXPECT_EQ(usableClicks, 1);
  EXPECT_EQ(StoppedWaitMessage(), "已停止测试");

  ClickThroughWindow(other);  // no wait: everything takes input
  EXPECT_EQ(otherClicks, 1);
  SetEventPump({});
}

}  // namespace
}  // namespace tessaloy
