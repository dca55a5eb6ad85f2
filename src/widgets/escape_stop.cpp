/*
 * The first EscapeStop of a window creates a shared shortcut as the window's child; later ones
 * find it there, and each adds its stop on construction and removes it on destruction.
 */
#include "widgets/escape_stop.hpp"

#include <QShortcut>
#include <QWidget>

#include <map>

namespace tessaloy {

class EscapeStops : public QShortcut {
 public:
  explicit EscapeStops(QWidget* window) : QShortcut(QKeySequence(Qt::Key_Escape), window) {
    setEnabled(false);
    connect(this, &QShortcut::activated, this, [this] {
      const auto stops = stops_;  // a stop may end work, and that work its EscapeStop
      for (const auto& [id, stop] : stops) stop();
    });
  }

  int Add(std::function<void()> stop) {
    stops_.emplace(++lastId_, std::move(stop));
    setEnabled(true);
    return lastId_;
  }

  void Remove(int id) {
    stops_.erase(id);
    // Disabled while no stop is registered, so Esc keeps its usual effect in the window.
    setEnabled(!stops_.empty());
  }

 private:
  std::map<int, std::function<void()>> stops_;
  int lastId_ = 0;
};

EscapeStop::EscapeStop(QWidget* window, std::function<void()> stop) {
  for (QShortcut* shortcut : window->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
    if (auto* stops = dynamic_cast<EscapeStops*>(shortcut)) shortcut_ = stops;
  }
  if (!shortcut_) shortcut_ = new EscapeStops(window);
  id_ = shortcut_->Add(std::move(stop));
}

EscapeStop::~EscapeStop() {
  // Null when the window went first and took its child shortcut along.
  if (shortcut_) shortcut_->Remove(id_);
}

}  // namespace tessaloy
