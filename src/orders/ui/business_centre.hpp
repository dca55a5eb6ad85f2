#pragma once
// The handlers of the business-centre tab: login, gifts and addresses, receiver check, differentiator,
// purchase and the checked-address list.
#include <QObject>

namespace tessaloy {

class MainWindow;
struct Program;

class BusinessCentre : public QObject {
  Q_OBJECT

 public:
  // Connects the handlers to the window's controls; lives as long as the window.
  BusinessCentre(MainWindow& window, Program& program);

 private:
  MainWindow& window_;
  Program& program_;
};

}  // namespace tessaloy
