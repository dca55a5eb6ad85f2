#pragma once
// Esc stopping long work in a window. Every stop of one window shares one shortcut: two shortcuts on one key
// are ambiguous to Qt and neither fires, so a fetch and a download at once would both run on.
#include <QPointer>

#include <functional>

class QWidget;

namespace tessaloy {

class EscapeStops;

// While it lives, Esc in the window calls stop, and the window's other stops with it.
class EscapeStop {
 public:
  EscapeStop(QWidget* window, std::function<void()> stop);
  ~EscapeStop();
  EscapeStop(const EscapeStop&) = delete;
  EscapeStop& operator=(const EscapeStop&) = delete;

 private:
  QPointer<EscapeStops> shortcut_;
  int id_ = 0;
};

}  // namespace tessaloy
