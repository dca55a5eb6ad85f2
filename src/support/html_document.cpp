#include "support/html_document.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>

#include "support/css_selector.hpp"
#include "support/html_node.hpp"
#include "support/text.hpp"

namespace tessaloy {

struct HtmlTree {
  xmlDocPtr doc = nullptr;
  std::unique_ptr<ElementIndex> index;  // made by the first query

  HtmlTree() = default;
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;
  ~HtmlTree() {
    index.reset();
    if (doc != nullptr) xmlFreeDoc(doc);
  }
};

namespace {

using Node = xmlNode;

// ---- preparing the text -------------------------------------------------------------------------------

// Thousands of attributes in one start tag make the parser quadratic (it checks each against all before
// it); no real page comes near this.
constexpr int kMaxAttributes = 256;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The parser's blanks inside tags.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Names of tags and attributes as the parser reads them: at most 100 characters, the rest starts anew.
bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '_' || c == ':' || c == '.'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
constexpr size_t kParserNameLength = 100;

// The charset named in the head ("<meta charset=gbk>", "content='text/html; charset=gbk'"), empty if none.
std::string DeclaredCharset(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 1024);
  const size_t at = FindNoCase(head, "charset=");
  if (at == std::string_view::npos) return {};
  size_t k = at + 8;
  if (k < head.size() && (head[k] == '"' || head[k] == '\'')) ++k;
  const size_t start = k;
  while (k < head.size() && (IsAsciiLetter(head[k]) || IsDigit(head[k]) || head[k] == '-' || head[k] == '_')) ++k;
  return std::string(head.substr(start, k - start));
}

// The page as valid UTF-8: the bytes themselves when they are, else decoded into storage. Bytes that
// decode to nothing become U+FFFD ("?" after a "<" would start a processing instruction).
std::string_view DecodedPage(std::string_view bytes, std::string& storage) {
  const std::string_view bad = kReplacementCharacter;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  else if (bytes.starts_with("\xFF\xFE") && DecodeCharsetToUtf8(bytes.substr(2), "UTF-16LE", storage, bad)) return storage;
  else if (bytes.starts_with("\xFE\xFF") && DecodeCharsetToUtf8(bytes.substr(2), "UTF-16BE", storage, bad)) return storage;
  if (ValidUtf8Prefix(bytes) == bytes.size()) return bytes;
  const std::string declared = DeclaredCharset(bytes);
  if (declared.empty() || !DecodeCharsetToUtf8(bytes, PageCharset(declared), storage, bad)) {
    DecodeCharsetToUtf8(bytes, "UTF-8", storage, bad);
  }
  return storage;
}

// The attributes kept past kMaxAttributes: the ones forms and look-ups read. Only the first of each
// name counts (the parser drops repeats), so the flood stays cut.
constexpr std::string_view kKeptAttributes[] = {"name", "id", "value", "type", "class"};

// Rewrites what the parser would take badly, reading the text by the parser's own tokenizer rules (so
// that no tag is seen differently): NUL bytes become U+FFFD, "<!-->" and "<!--->" become empty comments
// (they would swallow what follows), and attributes past kMaxAttributes in one start tag are dropped
// but for the first of each of kKeptAttributes.
class MarkupPreparer {
 public:
  explicit MarkupPreparer(std::string_view text) : text_(text), hasNul_(text.find('\0') != std::string_view::npos) {}

  // The text as the parser is to read it: the text itself when nothing needed rewriting.
  std::string_view Run() {
    while (at_ < text_.size()) {
      if (!rawEnd_.empty()) {
        RawText();
        continue;
      }
      const size_t lt = text_.find('<', at_);
      if (lt == std::string_view::npos) {
        CopyTo(text_.size());
        break;
      }
      CopyTo(lt);
      Markup();
    }
    return rewritten_ ? std::string_view(out_) : text_;
  }
  bool Rewritten() const { return rewritten_; }
  std::string TakeText() { return std::move(out_); }

 private:
  // From the first change on, the text is written out anew.
  void Rewrite() {
    if (rewritten_) return;
    rewritten_ = true;
    out_.reserve(text_.size() + 64);
    out_.assign(text_.substr(0, at_));
  }
  void CopyTo(size_t end) {
    end = std::min(end, text_.size());
    if (!hasNul_ && !rewritten_) {
      at_ = end;
      return;
    }
    CopyRewritten(end);
  }
  // Once the text is written anew, or where it holds NUL bytes.
  void CopyRewritten(size_t end) {
    if (!hasNul_) {
      out_.append(text_.substr(at_, end - at_));
      at_ = end;
      return;
    }
    if (!rewritten_) {
      const size_t nul = text_.substr(at_, end - at_).find('\0');
      if (nul == std::string_view::npos) {
        at_ = end;
        return;
      }
      Rewrite();
    }
    while (at_ < end) {
      const size_t nul = text_.substr(at_, end - at_).find('\0');
      const size_t stop = nul == std::string_view::npos ? end : at_ + nul;
      out_.append(text_.substr(at_, stop - at_));
      at_ = stop;
      if (at_ < end) {
        out_ += "\xEF\xBF\xBD";
        ++at_;
      }
    }
  }
  void Skip(size_t end) {
    Rewrite();
    at_ = std::min(end, text_.size());
  }
  char At(size_t k) const { return k < text_.size() ? text_[k] : '\0'; }
  size_t After(size_t found, size_t length) const {
    return found == std::string_view::npos ? text_.size() : found + length;
  }
  size_t NameEnd(size_t k) const {
    const size_t start = k;
    while (k < text_.size() && k - start < kParserNameLength && IsNameChar(text_[k])) ++k;
    return k;
  }

  // Inside script or style: text up to an end tag whose name starts with the element's name.
  void RawText() {
    size_t k = at_;
    for (;;) {
      k = text_.find("</", k);
      if (k == std::string_view::npos) {
        CopyTo(text_.size());
        return;
      }
      if (StartsWithNoCase(text_.substr(k + 2), rawEnd_)) break;
      k += 2;
    }
    const size_t nameEnd = NameEnd(k + 2);
    if (EqualsNoCase(text_.substr(k + 2, nameEnd - k - 2), rawEnd_)) rawEnd_.clear();
    CopyTo(After(text_.find('>', nameEnd), 1));
  }

  void Markup() {
    const std::string_view rest = text_.substr(at_);
    const char next = At(at_ + 1);  // settles most tags at once
    if (IsAsciiLetter(next)) {
      StartTag();
    } else if (rest.starts_with("<!--")) {
      if (rest.starts_with("<!-->") || rest.starts_with("<!--->")) {
        Skip(at_ + (rest[4] == '>' ? 5 : 6));
        out_ += "<!---->";
        return;
      }
      // A comment ends at "-->" or "--!>".
      size_t end = at_ + 4;
      for (;;) {
        end = text_.find("--", end);
        if (end == std::string_view::npos || At(end + 2) == '>') break;
        if (At(end + 2) == '!' && At(end + 3) == '>') {
          ++end;
          break;
        }
        ++end;
      }
      CopyTo(After(end, 3));
    } else if (rest.starts_with("<?")) {
      CopyTo(After(text_.find('>', at_), 1));
    } else if (StartsWithNoCase(rest, "<!DOCTYPE")) {
      Doctype();
    } else if (next == '/') {
      // An end tag runs to the next ">"; "</" before anything else is dropped and reading goes on.
      CopyTo(IsNameStart(At(at_ + 2)) ? After(text_.find('>', at_), 1) : at_ + 2);
    } else {
      CopyTo(at_ + 1);
    }
  }

  size_t Blanks(size_t k) const {
    while (k < text_.size() && IsBlank(text_[k])) ++k;
    return k;
  }
  size_t QuotedEnd(size_t k) const {  // k at the quote; behind the closing one, or the end
    return After(text_.find(text_[k], k + 1), 1);
  }

  void Doctype() {
    size_t k = Blanks(at_ + 9);
    k = Blanks(NameEnd(k));
    const std::string_view keyword = text_.substr(k, 6);
    if (EqualsNoCase(keyword, "PUBLIC") || EqualsNoCase(keyword, "SYSTEM")) {
      const int literals = EqualsNoCase(keyword, "PUBLIC") ? 2 : 1;
      k = Blanks(k + 6);
      for (int n = 0; n < literals && (At(k) == '"' || At(k) == '\''); ++n) k = Blanks(QuotedEnd(k));
    }
    CopyTo(After(text_.find('>', std::min(k, text_.size())), 1));
  }

  void StartTag() {
    const size_t nameEnd = NameEnd(at_ + 1);
    const std::string_view name = text_.substr(at_ + 1, nameEnd - at_ - 1);
    CopyTo(nameEnd);
    int attributes = 0;
    unsigned kept = 0;  // bits of the kKeptAttributes seen in this tag
    for (;;) {
      CopyTo(Blanks(at_));
      const char c = At(at_);
      if (at_ >= text_.size() || c == '>' || (c == '/' && At(at_ + 1) == '>')) break;
      if (!IsNameStart(c)) {
        // A bogus attribute, dropped by the parser up to a blank or the end of the tag.
        size_t k = at_;
        while (k < text_.size() && !IsBlank(text_[k]) && text_[k] != '>' && !(text_[k] == '/' && At(k + 1) == '>')) {
          ++k;
        }
        CopyTo(k);
        continue;
      }
      const size_t nameEnd = NameEnd(at_);
      const std::string_view attribute = text_.substr(at_, nameEnd - at_);
      bool keep = ++attributes <= kMaxAttributes;
      for (unsigned bit = 0; bit < std::size(kKeptAttributes); ++bit) {
        if (!EqualsNoCase(attribute, kKeptAttributes[bit])) continue;
        keep = keep || (kept & (1u << bit)) == 0;
        kept |= 1u << bit;
      }
      size_t k = Blanks(nameEnd);
      if (At(k) == '=') {
        k = Blanks(k + 1);
        if (At(k) == '"' || At(k) == '\'') {
          k = QuotedEnd(k);
        } else {
          while (k < text_.size() && !IsBlank(text_[k]) && text_[k] != '>') ++k;
        }
      }
      if (keep) CopyTo(k);
      else Skip(k);
    }
    bool selfClosing = false;
    if (At(at_) == '/') {
      selfClosing = true;
      CopyTo(at_ + 2);
    } else {
      CopyTo(at_ + 1);
    }
    if (!selfClosing && (name.size() == 6 || name.size() == 5) && (EqualsNoCase(name, "script") || EqualsNoCase(name, "style"))) {
      rawEnd_ = AsciiLowerCopy(name);
    }
  }

  std::string_view text_;
  const bool hasNul_;  // else nothing is copied but what follows a rewrite
  size_t at_ = 0;
  std::string out_;
  bool rewritten_ = false;
  std::string rawEnd_;  // the raw-text element being read, empty outside one
};

// ---- the tree -----------------------------------------------------------------------------------------

Node* FirstChildElement(Node* parent, std::string_view name) {
  for (Node* child = parent->children; child != nullptr; child = child->next) {
    if (IsElementNode(child) && NodeName(child) == name) return child;
  }
  return nullptr;
}

// A document always has its html and body elements, as a browser's has.
void CompleteDocument(xmlDocPtr doc) {
  Node* html = FirstChildElement(reinterpret_cast<Node*>(doc), "html");
  if (html == nullptr) {
    html = xmlNewDocNode(doc, nullptr, BAD_CAST "html", nullptr);
    if (html == nullptr) return;
    xmlAddChild(reinterpret_cast<Node*>(doc), html);
  }
  if (FirstChildElement(html, "body") == nullptr) {
    if (Node* body = xmlNewDocNode(doc, nullptr, BAD_CAST "body", nullptr)) xmlAddChild(html, body);
  }
}

std::shared_ptr<HtmlTree> ParseTree(std::string_view html) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  std::string storage;
  const std::string_view text = HtmlParserInput(html, storage);
  auto tree = std::make_shared<HtmlTree>();
  const int size = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
  // The text is UTF-8 by now; named explicitly, the parser ignores the charset the page declares.
  if (size > 0) tree->doc = htmlReadMemory(text.data(), size, nullptr, "UTF-8", HtmlParserOptions());
  if (tree->doc == nullptr) tree->doc = htmlNewDocNoDtD(nullptr, nullptr);
  if (tree->doc == nullptr) return nullptr;
  CompleteDocument(tree->doc);
  return tree;
}

bool IsDocument(const Node* node) {
  return node != nullptr && (node->type == XML_HTML_DOCUMENT_NODE || node->type == XML_DOCUMENT_NODE);
}

bool IsText(const Node* node) {
  return node != nullptr && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
}

bool IsTag(const Node* node, std::string_view name) { return IsElementNode(node) && NodeName(node) == name; }

// Text from the tree, always valid UTF-8.
std::string Valid(std::string text) {
  if (ValidUtf8Prefix(text) == text.size()) return text;
  std::string valid;
  DecodeCharsetToUtf8(text, "UTF-8", valid, kReplacementCharacter);
  return valid;
}

std::string_view NodeText(const Node* node) {
  return node->content == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(node->content));
}

// Visits every node below root in document order. enter() tells whether to go into the node's children;
// leave() follows every enter(). Iterative: pages may nest deep.
template <typename Enter, typename Leave>
void Walk(Node* root, Enter enter, Leave leave) {
  Node* node = root == nullptr ? nullptr : root->children;
  while (node != nullptr) {
    if (enter(node) && node->children != nullptr && node->type != XML_ENTITY_REF_NODE) {
      node = node->children;
      continue;
    }
    for (;;) {
      leave(node);
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      node = node->parent;
      if (node == root || node == nullptr) return;
    }
  }
}

template <typename Visit>
void ForEachDescendant(Node* root, Visit visit) {
  Walk(
      root,
      [&](Node* node) {
        visit(node);
        return true;
      },
      [](Node*) {});
}

std::string Attribute(const Node* node, std::string_view name) { return Valid(AttributeValue(node, name).value_or("")); }

std::string CollapsedSpaces(std::string_view text) {
  std::string out;
  for (const std::string_view word : SplitAtSpaces(text)) {
    if (!out.empty()) out += ' ';
    out.append(word);
  }
  return out;
}

bool NameIn(const Node* node, std::initializer_list<std::string_view> names) {
  const std::string_view name = NodeName(node);
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsBlock(const Node* node) {
  return IsElementNode(node) &&
         NameIn(node, {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "div", "dl",
                       "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5",
                       "h6", "header", "hr", "html", "li", "main", "nav", "ol", "p", "pre", "section", "table", "tr",
                       "ul"});
}

bool IsHidden(const Node* node) {
  if (IsElementNode(node)) return NameIn(node, {"head", "script", "style", "template", "noscript"});
  return !IsText(node);
}

// The text as it would read on screen: spaces collapsed, blocks and <br> on lines of their own (CR LF),
// table cells apart by tabs; scripts, styles and the head left out.
std::string RenderedText(Node* root) {
  std::string out;
  bool want_break = false;
  bool want_space = false;
  int preformatted = 0;
  for (Node* above = root; above != nullptr; above = above->parent) {
    if (IsTag(above, "pre") || IsTag(above, "textarea")) ++preformatted;
  }
  const auto line_break = [&] {
    if (!out.empty()) want_break = true;
    want_space = false;
  };
  const auto put = [&](std::string_view piece) {
    if (want_break) {
      out += "\r\n";
    } else if (want_space && !out.empty()) {
      out += ' ';
    }
    want_break = want_space = false;
    out.append(piece);
  };
  const auto text = [&](std::string_view value) {
    if (preformatted > 0) {
      if (!value.empty()) put(value);
      return;
    }
    size_t k = 0;
    while (k < value.size()) {
      if (IsHtmlSpace(value[k])) {
        want_space = true;
        ++k;
        continue;
      }
      const size_t start = k;
      while (k < value.size() && !IsHtmlSpace(value[k])) ++k;
      put(value.substr(start, k - start));
    }
  };
  const auto enter = [&](Node* node) {
    if (IsText(node)) {
      text(NodeText(node));
      return false;
    }
    if (IsHidden(node)) return false;
    if (IsTag(node, "br")) {
      if (want_break) out += "\r\n";
      out += "\r\n";
      want_break = want_space = false;
      return false;
    }
    if (IsTag(node, "td") || IsTag(node, "th")) {
      for (Node* before = node->prev; before != nullptr; before = before->prev) {
        if (IsElementNode(before)) {
          want_space = false;
          put("\t");
          break;
        }
      }
    } else if (IsTag(node, "pre") || IsTag(node, "textarea")) {
      ++preformatted;
    }
    if (IsBlock(node)) line_break();
    return true;
  };
  const auto leave = [&](Node* node) {
    if (!IsElementNode(node) || IsHidden(node)) return;
    if ((IsTag(node, "pre") || IsTag(node, "textarea")) && preformatted > 0) --preformatted;
    if (IsBlock(node)) line_break();
  };
  if (IsText(root)) {
    text(NodeText(root));
    return out;
  }
  if (IsElementNode(root) && IsHidden(root)) return {};
  Walk(root, enter, leave);
  return out;
}

// ---- markup -------------------------------------------------------------------------------------------

bool IsVoidName(const Node* node) {
  return NameIn(node, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                       "source", "track", "wbr", "keygen", "basefont", "frame", "isindex"});
}

// Whether the parser itself ends the element at its start tag; it does not for some of the void names
// (embed, wbr, source, track, keygen), which may then hold what follows them.
bool ParserEndsAtStartTag(const Node* node) {
  const htmlElemDesc* description = htmlTagLookup(node->name);
  return description != nullptr && description->empty != 0;
}

// Void as written: a void name without children. For markup the parser is to read back, only where the
// parser would end the element on its own, so that nothing moves into it.
bool WrittenVoid(const Node* node, bool forParser) {
  if (node->children != nullptr || !IsVoidName(node)) return false;
  return !forParser || ParserEndsAtStartTag(node);
}

// Text the parser left raw (it does so inside script and style only), so written as it stands.
bool KeepsRawText(const Node* node) { return IsElementNode(node) && NameIn(node, {"script", "style"}); }

void AppendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += inAttribute ? "<" : "&lt;"; break;
      case '>': out += inAttribute ? ">" : "&gt;"; break;
      case '"': out += inAttribute ? "&quot;" : "\""; break;
      default: out += c;
    }
  }
}

// The node's markup as browsers write it out, of the tree the parser built; iterative. forParser: to be
// parsed again into the same tree.
std::string Serialise(Node* node, bool forParser = false) {
  std::string out;
  const auto open = [&](Node* n) {
    switch (n->type) {
      case XML_ELEMENT_NODE:
        out += '<';
        out.append(NodeName(n));
        for (const xmlAttr* attribute = n->properties; attribute != nullptr; attribute = attribute->next) {
          out += ' ';
          out += reinterpret_cast<const char*>(attribute->name);
          out += "=\"";
          for (const Node* piece = attribute->children; piece != nullptr; piece = piece->next) {
            AppendEscaped(out, NodeText(piece), true);
          }
          out += '"';
        }
        out += '>';
        return !WrittenVoid(n, forParser);
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (KeepsRawText(n->parent)) out.append(NodeText(n));
        else AppendEscaped(out, NodeText(n), false);
        return false;
      case XML_COMMENT_NODE:
        out += "<!--";
        out.append(NodeText(n));
        out += "-->";
        return false;
      case XML_PI_NODE:
        out += "<?";
        out.append(NodeName(n));
        if (n->content != nullptr) {
          out += ' ';
          out.append(NodeText(n));
        }
        out += '>';
        return false;
      case XML_DTD_NODE:
        out += "<!DOCTYPE ";
        out.append(NodeName(n));
        out += '>';
        return false;
      default: return false;
    }
  };
  const auto close = [&](Node* n) {
    if (IsElementNode(n) && !WrittenVoid(n, forParser)) {
      out += "</";
      out.append(NodeName(n));
      out += '>';
    }
  };
  if (!open(node)) return Valid(std::move(out));
  Walk(node, open, close);
  close(node);
  return Valid(std::move(out));
}

std::string ChildrenMarkup(Node* node, bool forParser) {
  std::string html;
  for (Node* child = node->children; child != nullptr; child = child->next) html += Serialise(child, forParser);
  return html;
}

}  // namespace

std::string_view HtmlParserInput(std::string_view html, std::string& storage) {
  std::string decoded;
  const std::string_view page = DecodedPage(html, decoded);
  MarkupPreparer preparer(page);
  const std::string_view text = preparer.Run();
  if (preparer.Rewritten()) storage = preparer.TakeText();
  else if (!decoded.empty() && page.data() == decoded.data()) storage = std::move(decoded);
  else return text;
  return storage;
}

int HtmlParserOptions() {
  // HUGE: without it the parser silently drops everything nested deeper than 256 elements.
  return HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE;
}

// ---- HtmlDocument -------------------------------------------------------------------------------------

bool HtmlDocument::New() { return Load({}); }

bool HtmlDocument::Load(std::string_view html) {
  tree_ = ParseTree(html);
  node_ = tree_ != nullptr ? reinterpret_cast<Node*>(tree_->doc) : nullptr;
  if (node_ == nullptr) tree_.reset();
  return true;
}

void HtmlDocument::Attach(std::shared_ptr<HtmlTree> tree, _xmlNode* node) {
  tree_ = node != nullptr ? std::move(tree) : nullptr;
  node_ = tree_ != nullptr ? node : nullptr;
}

namespace {
template <typename Keep>
HtmlElementList Collect(const std::shared_ptr<HtmlTree>& tree, Node* root, Keep keep) {
  std::vector<Node*> nodes;
  if (root != nullptr) {
    ForEachDescendant(root, [&](Node* node) {
      if (IsElementNode(node) && keep(node)) nodes.push_back(node);
    });
  }
  HtmlElementList list;
  list.Attach(tree, std::move(nodes));
  return list;
}

HtmlDocument Wrap(const std::shared_ptr<HtmlTree>& tree, Node* node) {
  HtmlDocument document;
  document.Attach(tree, node);
  return document;
}
}  // namespace

HtmlElementList HtmlDocument::ElementsByTagName(std::string_view tagName) const {
  if (tagName.empty()) return {};
  return Collect(tree_, node_, [&](Node* node) { return tagName == "*" || EqualsNoCase(NodeName(node), tagName); });
}

HtmlElementList HtmlDocument::ElementsByName(std::string_view name) const {
  return Collect(tree_, node_, [&](Node* node) { return AttributeValue(node, "name") == name; });
}

HtmlElementList HtmlDocument::ElementsByClassName(std::string_view classNames) const {
  const std::vector<std::string_view> wanted = SplitAtSpaces(classNames);
  if (wanted.empty()) return {};
  return Collect(tree_, node_, [&](Node* node) {
    const std::optional<std::string> classes = AttributeValue(node, "class");
    if (!classes) return false;
    const std::vector<std::string_view> has = SplitAtSpaces(*classes);
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](std::string_view name) { return std::find(has.begin(), has.end(), name) != has.end(); });
  });
}

HtmlElementList HtmlDocument::ChildNodes() const {
  std::vector<Node*> nodes;
  if (node_ != nullptr) {
    for (Node* child = node_->children; child != nullptr; child = child->next) nodes.push_back(child);
  }
  HtmlElementList list;
  list.Attach(tree_, std::move(nodes));
  return list;
}

HtmlElementList HtmlDocument::All() const {
  return Collect(tree_, node_, [](Node*) { return true; });
}

namespace {
ElementIndex* IndexOf(HtmlTree& tree) {
  if (!tree.index) tree.index = std::make_unique<ElementIndex>(reinterpret_cast<Node*>(tree.doc));
  return tree.index.get();
}
}  // namespace

HtmlElementList HtmlDocument::QuerySelectorAll(std::string_view selector) const {
  HtmlElementList list;
  if (node_ != nullptr) list.Attach(tree_, SelectElements(node_, selector, IndexOf(*tree_)));
  return list;
}

HtmlElementList HtmlDocument::QuerySelectorAllWithin(std::string_view selector) const {
  if (node_ == nullptr) return {};
  HtmlDocument copy;
  const std::string outer = IsDocument(node_) ? ChildrenMarkup(node_, true) : Serialise(node_, true);
  copy.Load("<html><body>" + outer + "</body></html>");
  return copy.QuerySelectorAll(selector);
}

HtmlDocument HtmlDocument::QuerySelector(std::string_view selector) const {
  if (node_ == nullptr) return {};
  const std::vector<Node*> nodes = SelectElements(node_, selector, IndexOf(*tree_));
  return nodes.empty() ? HtmlDocument() : Wrap(tree_, nodes.front());
}

HtmlDocument HtmlDocument::ElementById(std::string_view id) const {
  if (id.empty() || node_ == nullptr) return {};
  Node* found = nullptr;
  Walk(
      node_,
      [&](Node* node) {
        if (found == nullptr && IsElementNode(node) && AttributeValue(node, "id") == id) found = node;
        return found == nullptr;
      },
      [](Node*) {});
  return Wrap(tree_, found);
}

HtmlDocument HtmlDocument::ParentNode() const {
  return node_ == nullptr ? HtmlDocument() : Wrap(tree_, node_->parent);
}

HtmlDocument HtmlDocument::Body() const {
  if (!IsDocument(node_)) return {};
  for (Node* child = node_->children; child != nullptr; child = child->next) {
    if (!IsTag(child, "html")) continue;
    if (Node* body = FirstChildElement(child, "body")) return Wrap(tree_, body);
  }
  return {};
}

HtmlDocument HtmlDocument::EmptyNode() const { return {}; }

bool HtmlDocument::HasAttribute(std::string_view name) const { return FindAttribute(node_, name) != nullptr; }

bool HtmlDocument::HasAttributes() const { return IsElementNode(node_) && node_->properties != nullptr; }

bool HtmlDocument::HasChildNodes() const { return node_ != nullptr && node_->children != nullptr; }

int HtmlDocument::NodeType() const {
  if (node_ == nullptr) return 0;
  switch (node_->type) {
    case XML_ELEMENT_NODE: return 1;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: return 3;
    case XML_PI_NODE: return 7;
    case XML_COMMENT_NODE: return 8;
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_NODE: return 9;
    case XML_DTD_NODE: return 10;
    default: return 0;
  }
}

std::string HtmlDocument::GetAttribute(std::string_view name) const { return Attribute(node_, name); }

std::string HtmlDocument::TagName() const {
  if (!IsElementNode(node_)) return {};
  std::string name(NodeName(node_));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return Valid(std::move(name));
}

std::string HtmlDocument::Title() const {
  if (!IsDocument(node_)) return Attribute(node_, "title");
  std::string title;
  bool found = false;
  Walk(
      node_,
      [&](Node* node) {
        if (!found && IsTag(node, "title")) {
          found = true;
          std::string text;
          ForEachDescendant(node, [&](Node* child) {
            if (IsText(child)) text.append(NodeText(child));
          });
          title = CollapsedSpaces(text);
        }
        return !found;
      },
      [](Node*) {});
  return Valid(std::move(title));
}

std::string HtmlDocument::Id() const { return Attribute(node_, "id"); }

std::string HtmlDocument::ClassName() const { return Attribute(node_, "class"); }

std::string HtmlDocument::Href() const {
  if (!IsElementNode(node_) || !NameIn(node_, {"a", "area", "link", "base"})) return {};
  return Attribute(node_, "href");
}

std::string HtmlDocument::OuterText() const { return InnerText(); }

std::string HtmlDocument::InnerText() const { return node_ == nullptr ? std::string() : Valid(RenderedText(node_)); }

std::string HtmlDocument::TextContent() const {
  if (node_ == nullptr) return {};
  if (IsText(node_) || node_->type == XML_COMMENT_NODE) return Valid(std::string(NodeText(node_)));
  std::string text;
  ForEachDescendant(node_, [&](Node* node) {
    if (IsText(node)) text.append(NodeText(node));
  });
  return Valid(std::move(text));
}

std::string HtmlDocument::InnerHtml() const {
  if (node_ == nullptr || (!IsElementNode(node_) && !IsDocument(node_))) return {};
  return ChildrenMarkup(node_, false);
}

std::string HtmlDocument::OuterHtml() const {
  if (IsDocument(node_)) return InnerHtml();
  return node_ == nullptr ? std::string() : Serialise(node_);
}

// ---- HtmlElementList ----------------------------------------------------------------------------------

void HtmlElementList::Attach(std::shared_ptr<HtmlTree> tree, std::vector<_xmlNode*> nodes) {
  tree_ = std::move(tree);
  nodes_ = tree_ != nullptr ? std::move(nodes) : std::vector<_xmlNode*>{};
}

HtmlDocument HtmlElementList::Item(int position) const {
  if (position < 1 || static_cast<size_t>(position) > nodes_.size()) return {};
  return Wrap(tree_, nodes_[static_cast<size_t>(position) - 1]);
}

HtmlDocument HtmlElementList::ItemAt(int position) const { return Item(position); }

int HtmlElementList::Length() const { return static_cast<int>(nodes_.size()); }

}  // namespace tessaloy
