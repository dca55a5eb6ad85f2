/*
 * Installs a pump that runs Qt's pending events; in Waiting mode user input stays queued for a
 * later call.
 */
#include "app/ui/ui_event_pump.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include "support/event_pump.hpp"

namespace tessaloy {

void InstallUiEventPump() {
  SetEventPump([](PumpMode mode) {
    QCoreApplication::processEvents(mode == PumpMode::Waiting ? QEventLoop::ExcludeUserInputEvents
                                                              : QEventLoop::AllEvents);
  });
}

}  // namespace tessaloy
