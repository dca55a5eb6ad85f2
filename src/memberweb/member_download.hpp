#pragma once
// A download of the member centre as the program fetches it: with the member-centre view's cookies, the
// answer's head kept for the file name.
#include <functional>
#include <string>

namespace tessaloy {

// Downloads of at least this size show their progress at once; smaller ones once they take a while.
inline constexpr long long kDownloadProgressBytes = 4LL * 1024 * 1024;

struct MemberDownload {
  enum class Outcome {
    Fetched,    // the answer came whole with a success status: body is the file
    Failed,     // no whole answer, or an error status: there is no file to offer
    Stopped,    // its wait was stopped (the progress box's 取消, Esc)
  };
  Outcome outcome = Outcome::Failed;
  std::string body;
  std::string fileName;  // a plain file name to offer (may be empty)
  int statusCode = 0;    // the answer's status, 0 when none came whole
  bool pageInPlaceOfFile = false;  // Failed: a success status, but a web page or API answer came, not a file
};

// Whether the address is a page of the platform's site, whose host (with its port when the site names one)
// is siteHost as the site profile holds it: the member-centre view keeps only such pages, and only their
// downloads are fetched with the member's cookies.
bool OnPlatformSite(const std::string& url, const std::string& siteHost);

inline constexpr char kDownloadNotFromPlatform[] = "下载地址不在平台的网站上，为安全起见没有下载：";

// progress: told the bytes received and announced (0 when unknown) as they come; may be empty. The download
// stops with the calling thread's wait (a job's stop flag).
MemberDownload FetchMemberDownload(const std::string& address, const std::string& cookieText,
                                   std::function<void(long long received, long long total)> progress = {});

// What the shop keeper is told about a download that is no file.
std::string DownloadFailureMessage(const MemberDownload& download);

// Writes the bytes to path, replacing a file there only once they are written whole beside it; false when
// the file could not be written whole (a file there stays as it was).
bool SaveDownloadedFile(const std::string& path, const std::string& bytes);

}  // namespace tessaloy
