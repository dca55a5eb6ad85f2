#include "memberweb/ui/member_centre_tab.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include "app/program.hpp"
#include "app/start_up.hpp"
#include "app/ui/web_view_loader.hpp"
#include "orders/member_login.hpp"

namespace tessaloy {
namespace {

WebView* View(const WebViewFactory& webViews, QWidget* parent, const char* name, int left, int top, int width,
              int height) {
  WebView* view = webViews ? webViews(parent) : nullptr;
  if (!view) view = NewPlaceholderWebView(parent);
  view->setObjectName(QString::fromUtf8(name));
  view->setGeometry(left, top, width, height);
  return view;
}

}  // namespace

MemberCentreTab::MemberCentreTab(QWidget* page, Program& program, std::string runDirectory,
                                 const WebViewFactory& webViews)
    : program_(program), runDirectory_(std::move(runDirectory)) {
  memberCentreView_ = View(webViews, page, "会员中心网页", 0, 24, 792, 472);
  orderFetchView_ = View(webViews, page, "订单获取功能区", 0, 24, 800, 480);
  orderFetchView_->hide();

  saveDialog_ = new QFileDialog(page);
  saveDialog_->setObjectName("文件下载框_通用框");
  saveDialog_->setWindowTitle("文件保存");
  saveDialog_->setNameFilters({"表格文件(*.xls)", "所有文件(*.*)"});
  saveDialog_->setDefaultSuffix("xls");
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setFileMode(QFileDialog::AnyFile);

  PrepareMemberStorage();
  memberCentreView_->Navigate("http://" + program_.siteProfile.Host());
}

void MemberCentreTab::PrepareMemberStorage() {
  const std::string folder = MemberStorageFolder(runDirectory_);
  memberCentreView_->SetCookieFolder(folder);
  memberCentreView_->SetLocalStorageFolder(folder);
}

void MemberCentreTab::LogIn() {
  QPointer<WebView> view = memberCentreView_;
  const std::string host = program_.siteProfile.Host();
  view->ClearCookies();
  view->PostForm(MemberCentreLoginUrl(host),
                 MemberCentreLoginBody(program_.memberClient.UserName(), program_.memberClient.Password()),
                 MemberCentreLoginHeaders(), [view, host] {
                   if (view) view->Navigate("http://" + host);
                 });
}

void MemberCentreTab::ApplySizeRules(const QSize& tab) {
  memberCentreView_->resize(tab.width() - 20, tab.height() - 20);
  orderFetchView_->resize(tab.width() - 20, tab.height() - 20);
}

}  // namespace tessaloy
