#pragma once
// The member-centre tab: the web view on the platform's member pages, the hidden order-fetch view and the
// save dialog of the downloads.
#include <QObject>

#include <memory>
#include <string>

#include "support/web_view.hpp"
#include "widgets/file_dialog.hpp"

class QFileDialog;
class QSize;
class QWidget;

namespace tessaloy {

class BackgroundJob;
class EscapeStop;
class DownloadProgress;
class MemberClient;
struct MemberDownload;
class SiteProfile;

class MemberCentreTab : public QObject {
  Q_OBJECT

 public:
  // Builds the controls into the page, prepares the member storage and starts loading the site's home page.
  MemberCentreTab(QWidget* page, const SiteProfile& site, const MemberClient& memberClient, std::string cookieFolder,
                  const WebViewFactory& webViews);
  ~MemberCentreTab() override;

  // Prepares the cookie folder as the member-centre view's cookie and storage folder. Runs again at every
  // request of the view; changes nothing when the folder is there.
  void PrepareMemberStorage();

  // Where the download dialog starts and keeps its folder (unset: the user's download folder each time).
  void SetDownloadFolder(SaveFolder folder) { downloadFolder_ = std::move(folder); }

  // Fetches a download of the view with its cookies as a job off the UI thread, then offers it in the save
  // dialog; downloadEnded follows once the outcome is told. Another download asked for meanwhile is ignored.
  void SaveMemberDownload(const std::string& address);
  bool Downloading() const { return savingDownload_; }

  // After a member login: the view signs in from its own page with the member's account, then reloads
  // the home page once that answer is in.
  void LogIn();

  // Loads again the platform page the view last kept (after a purchase its balance is old); nothing when the
  // view never kept one.
  void ReloadMemberPage();

  // Both views grow with the tab control.
  void ApplySizeRules(const QSize& tabSize);

  WebView* MemberCentreView() const { return memberCentreView_; }  // 会员中心网页
  WebView* OrderFetchView() const { return orderFetchView_; }      // 订单获取功能区
  QFileDialog* SaveDialog() const { return saveDialog_; }          // 文件下载框_通用框

 signals:
  void downloadEnded();

 protected:
  // Closing the window while a download runs asks first.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DownloadEnded(MemberDownload download);

  const SiteProfile& site_;
  const MemberClient& memberClient_;
  std::string cookieFolder_;
  WebView* memberCentreView_ = nullptr;
  WebView* orderFetchView_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
  SaveFolder downloadFolder_;
  // The last platform address the view kept for its main frame, and the one before it: a link that turns out
  // to be a download leaves the page it came from on screen.
  std::string memberPage_;
  std::string pageBefore_;
  bool savingDownload_ = false;  // from the start of a download until it is offered and told
  std::unique_ptr<DownloadProgress> progress_;
  std::unique_ptr<EscapeStop> escStopsDownload_;
  bool closedMidDownload_ = false;
  BackgroundJob* downloadJob_ = nullptr;  // a child: it ends with the tab, its work stopped
};

}  // namespace tessaloy
