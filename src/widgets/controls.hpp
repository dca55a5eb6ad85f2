#pragma once
// Building a named control at its place: every room lays out its own panel with these.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace tessaloy {

template <typename Control>
Control* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromUtf8(name));
  control->setGeometry(left, top, width, height);
  return control;
}

inline QGroupBox* Group(QWidget* parent, const char* name, int left, int top, int width, int height,
                        const char* title = "") {
  auto* group = Make<QGroupBox>(parent, name, left, top, width, height);
  group->setTitle(QString::fromUtf8(title));
  return group;
}

inline QLabel* Label(QWidget* parent, const char* name, int left, int top, int width, int height,
                     const char* caption = "") {
  auto* label = Make<QLabel>(parent, name, left, top, width, height);
  label->setTextFormat(Qt::PlainText);  // shop, gift and member texts come from outside
  label->setText(QString::fromUtf8(caption));
  return label;
}

inline QPushButton* Button(QWidget* parent, const char* name, int left, int top, int width, int height,
                           const char* caption) {
  auto* button = Make<QPushButton>(parent, name, left, top, width, height);
  button->setText(QString::fromUtf8(caption));
  return button;
}

// A run that ended while its window was not the active one asks for attention in the task bar.
inline void AskForAttention(QWidget* window) {
  if (!window->isActiveWindow()) QApplication::alert(window);
}

// A button stays disabled while its run or request is under way, so a second press starts nothing.
class BusyButton {
 public:
  explicit BusyButton(QPushButton* button) : button_(button) { button_->setEnabled(false); }
  ~BusyButton() {
    if (button_) button_->setEnabled(true);
  }
  BusyButton(const BusyButton&) = delete;
  BusyButton& operator=(const BusyButton&) = delete;

 private:
  QPointer<QPushButton> button_;
};

}  // namespace tessaloy
