/*
 * Turns a module path into a factory for web views. The file's ELF layout is checked before the
 * module is opened and its entry symbol looked up; the factory then calls that entry for each
 * view. A failure at any of these steps, or a null view from the entry, leads to a placeholder
 * widget that shows a label and does no browsing, so callers need no separate path for a missing
 * engine.
 */
#include "widgets/web_view_loader.hpp"

#include <dlfcn.h>
#include <elf.h>

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

namespace tessaloy {
namespace {

class PlaceholderWebView : public WebView {
 public:
  explicit PlaceholderWebView(QWidget* parent) : WebView(parent) {
    auto* label = new QLabel(QString::fromUtf8("网页组件未加载"), this);
    label->setObjectName(QStringLiteral("webViewPlaceholder"));
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
  }

  void Navigate(const std::string&) override {}
  void SetAddress(const std::string& url) override { address_ = url; }
  std::string Address() const override { return address_; }
  std::string Markup() override { return {}; }
  std::string CookieText() override { return {}; }
  std::string CookieTextFor(const std::string&) override { return {}; }
  void ClearCookies() override {}
  // No answer will ever come; the caller's routine still runs once, later, so that its flow goes on.
  void PostForm(const std::string&, const std::string&, const std::string&, std::function<void()> done) override {
    // This view is the timer's context, so done is dropped if the view is destroyed before the
    // event loop reaches it.
    if (done) QTimer::singleShot(0, this, std::move(done));
  }
  void SetCookieFolder(const std::string&) override {}
  void UseOwnCookieStore() override {}
  void SetLocalStorageFolder(const std::string&) override {}

 private:
  std::string address_;
};

#if defined(__x86_64__)
constexpr int kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kHostMachine = EM_AARCH64;
#else
// On other processors -1 turns the machine check off.
constexpr int kHostMachine = -1;
#endif

bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
  // Subtracts instead of adding, because offset + length could wrap around and look small. With a
  // file of 1000 bytes, offset 900 and length 200, 200 exceeds the remaining 100 and the range is
  // refused.
  return offset <= fileSize && length <= fileSize - offset;
}

// dlopen maps a truncated file without complaint and the process dies of SIGBUS when the missing part is
// touched, so the module's layout is checked against the file's size first.
bool LooksLoadable(const std::string& path) {
  // Opened at the end, so that tellg gives the file's size.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff end = file.tellg();
  if (end < static_cast<std::streamoff>(sizeof(Elf64_Ehdr))) return false;
  const auto fileSize = static_cast<std::uint64_t>(end);
  file.seekg(0);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  if (header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 ||
      header.e_ident[EI_MAG2] != ELFMAG2 || header.e_ident[EI_MAG3] != ELFMAG3)
    return false;
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN) return false;
  if (kHostMachine != -1 && header.e_machine != kHostMachine) return false;
  // The table is read below straight into an array of Elf64_Phdr, so the entry size must match
  // exactly.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0) return false;
  if (!Within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), fileSize)) return false;
  // An offset of 0 means there is no section table, which is allowed. Linkers usually put the
  // table near the end of the file, so a cut file often shows here.
  if (header.e_shoff != 0 &&
      !Within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, fileSize))
    return false;
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  file.seekg(static_cast<std::streamoff>(header.e_phoff));
  if (!file.read(reinterpret_cast<char*>(segments.data()),
                 static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr))))
    return false;
  for (const Elf64_Phdr& segment : segments) {
    // Checks p_filesz, not p_memsz: the memory size may be larger, the rest being zero-filled and
    // not in the file.
    if (segment.p_type == PT_LOAD && !Within(segment.p_offset, segment.p_filesz, fileSize)) return false;
    if (segment.p_type == PT_DYNAMIC && !Within(segment.p_offset, segment.p_filesz, fileSize)) return false;
  }
  return true;
}

NewWebViewFunction FindEntry(const std::string& modulePath) {
  if (!LooksLoadable(modulePath)) return nullptr;
  // Kept loaded for the life of the process: the engine cannot be unloaded once it has run.
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW binds all symbols during dlopen, so a library or symbol that is missing shows here as
  // null, not later in use.
  if (module == nullptr) return nullptr;
  auto entry = reinterpret_cast<NewWebViewFunction>(dlsym(module, kNewWebViewSymbol));
  if (entry == nullptr) dlclose(module);
  return entry;
}

}  // namespace

WebView* NewPlaceholderWebView(QWidget* parent) { return new PlaceholderWebView(parent); }

bool IsPlaceholderView(const WebView* view) { return dynamic_cast<const PlaceholderWebView*>(view) != nullptr; }

WebViewFactory LoadWebViewFactory(const std::string& modulePath, const WebViewOptions& options) {
  NewWebViewFunction entry = FindEntry(modulePath);
  if (entry == nullptr) return NewPlaceholderWebView;
  std::string hosts;
  // One host per line, each ended by a newline, the last one too.
  for (const std::string& host : options.trustedCertHosts) hosts += host + "\n";
  // Both strings are captured by value: the factory may be called long after options is gone, and
  // the c_str pointers must be valid then.
  return [entry, trusted = options.trustedCertSha256, hosts](QWidget* parent) -> WebView* {
    WebView* view = entry(parent, trusted.c_str(), hosts.c_str());
    return view != nullptr ? view : NewPlaceholderWebView(parent);
  };
}

}  // namespace tessaloy
