#include "widgets/ui_event_pump.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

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

}  // namespace
}  // namespace tessaloy
