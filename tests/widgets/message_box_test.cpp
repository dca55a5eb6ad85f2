// The real message box, as the shop keeper meets it: the site's name as its title, outside text shown as
// it stands, long lists in the details area, and Enter closing it at the first press.
#include "widgets/message_box.hpp"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {

// A name from a shop or the platform that would restyle a rich-text box.
constexpr char kMarkup[] = "<h1 style=color:red>演示小店</h1><img src=x>";

struct SeenBox {
  bool shown = false;
  QString title;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QString details;
  bool closedByOneEnter = false;
};

// Runs `show` (which opens a real box and waits for it), looks at the box once it is up, then presses
// Enter once through the box's window, as the window system delivers a key.
SeenBox PressEnterOn(const std::function<void()>& show) {
  SeenBox seen;
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen.shown = true;
    seen.title = box->windowTitle();
    if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
      seen.text = label->text();
      seen.format = label->textFormat();
    }
    seen.details = box->detailedText();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    seen.closedByOneEnter = !box->isVisible();
    if (box->isVisible()) box->reject();  // so that the test goes on
  });
  show();
  return seen;
}

TEST(MessageBox, TitledWithTheSiteShowsPlainTextAndClosesAtTheFirstEnter) {
  QWidget parent;
  parent.show();
  SetMessageTitle("礼品云仓");
  const std::string text = std::string("下单成功：") + kMarkup;
  bool answer = true;
  const struct {
    const char* what;
    std::function<void()> show;
  } kinds[] = {
      {"message", [&] { ShowMessage(&parent, text); }},
      {"warning", [&] { ShowWarning(&parent, text); }},
      {"question", [&] { answer = AskYesNo(&parent, text); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const SeenBox seen = PressEnterOn(kind.show);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, Q("礼品云仓"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, Q(text));
    EXPECT_TRUE(seen.closedByOneEnter);
  }
  EXPECT_FALSE(answer);  // Enter on a question answers its default, No

  SetMessageTitle("");
  const SeenBox untitled = PressEnterOn([&] { ShowMessage(&parent, "获取完成"); });
  EXPECT_EQ(untitled.title, "Tessaloy");
}

TEST(MessageBox, ALongListGoesToTheDetailsAreaAndTheQuestionStaysInView) {
  QWidget parent;
  parent.show();
  std::string orders;
  for (int i = 0; i < 390; ++i) orders += (i ? ", " : "") + std::to_string(2612311000000000000LL + i);
  const SeenBox seen = PressEnterOn([&] {
    AskYesNo(&parent, "以下 390 个订单已经购买过礼品（见详细信息）。\n\n确定购买吗？", {orders});
  });
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, Q("以下 390 个订单已经购买过礼品（见详细信息）。\n\n确定购买吗？"));
  EXPECT_EQ(seen.details, Q(orders));
  EXPECT_TRUE(seen.closedByOneEnter);
}

}  // namespace
}  // namespace tessaloy
