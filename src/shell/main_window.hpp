#pragma once
// The shell of the program's only long-lived window: the tab control 业务中心_选择夹 with its two pages and
// the size rules. The rooms build their panels into the pages; main wires them in.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QScrollBar;
class QTabWidget;

namespace tessaloy {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Caption from the site name, shown maximised once shown.
  explicit MainWindow(const std::string& siteName, QWidget* parent = nullptr);
  ~MainWindow() override;

  QTabWidget* Tabs() const { return tabs_; }
  // The pages' surfaces "业务中心" and "网页版会员中心": their coordinates are the tab control's own, so a
  // control placed at 0,20 sits 20 px below the tab control's top edge whatever the height of the tab bar.
  // A surface's minimum size is the extent its controls need: a smaller page scrolls it.
  QWidget* BusinessPage() const { return businessPage_; }
  QWidget* MemberPage() const { return memberPage_; }

  // A panel's part of the size rules, given the tab control's new size; run in the order added.
  using SizeRule = std::function<void(const QSize& tabSize)>;
  void AddSizeRule(SizeRule rule);

  // The size rules, run on every size change: the tab control takes the window's outer size, then each
  // panel's rule follows from the tab's size.
  void ApplySizeRules();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Page {
    QWidget* page = nullptr;     // Qt's page of the tab control
    QWidget* surface = nullptr;  // the room's controls, in the tab control's coordinates
    QScrollBar* horizontal = nullptr;
    QScrollBar* vertical = nullptr;
  };
  QWidget* AddPage(const char* name);
  void PlacePages();
  void PlacePage(Page& page);

  QTabWidget* tabs_ = nullptr;
  QWidget* businessPage_ = nullptr;
  QWidget* memberPage_ = nullptr;
  std::vector<Page> pages_;
  std::vector<SizeRule> sizeRules_;
  bool restoredOnce_ = false;       // the first restore from maximised has been seen
  bool resizeToOuterSize_ = false;  // that restore still owes the outer size
};

}  // namespace tessaloy
