#pragma once
// The main window as the program shows it: the shell with every room's panel in its page, wired to each other.
#include <QString>

#include <string>

#include "app/program.hpp"
#include "memberweb/ui/member_centre_tab.hpp"
#include "orders/ui/business_centre.hpp"
#include "rundir/run_directory.hpp"
#include "shell/main_window.hpp"
#include "support/web_view.hpp"
#include "taobao/ui/shop_panel.hpp"

namespace tessaloy {

class ProgramWindow {
 public:
  // Builds the panels for the program's state as loaded (LoadProgramState).
  ProgramWindow(Program& program, const RunPaths& run, const WebViewFactory& webViews);

  // The window's control of that name (objectName), or nullptr.
  template <typename Control = QWidget>
  Control* Find(const char* name) const {
    return window.findChild<Control*>(QString::fromUtf8(name));
  }

  MainWindow window;
  MemberCentreTab memberCentre;
  BusinessCentre businessCentre;
  ShopPanel shopPanel;
};

}  // namespace tessaloy
