/*
 * Creates Qt controls in one call: Make constructs, names and places a control, and the other
 * helpers add its title or caption. The parent owns the result, so callers must not delete it
 * while the parent does. Names and captions are read as UTF-8.
 */
#pragma once
// Building a named control at its place: every room lays out its own panel with these.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace tessaloy {

// Control needs a constructor that takes just the parent widget. Positions are in pixels relative
// to the parent, and no layout adjusts them later, so anything that should grow must be resized by
// hand.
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
  label->setText(QString::fromUtf8(caption));
  return label;
}

inline QPushButton* Button(QWidget* parent, const char* name, int left, int top, int width, int height,
                           const char* caption) {
  auto* button = Make<QPushButton>(parent, name, left, top, width, height);
  button->setText(QString::fromUtf8(caption));
  return button;
}

}  // namespace tessaloy
