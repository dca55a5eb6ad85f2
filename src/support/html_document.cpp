#include "support/html_document.hpp"

#include <modest/finder/finder.h>
#include <mycss/an_plus_b.h>
#include <mycss/mycss.h>
#include <mycss/selectors/init.h>
#include <myhtml/myhtml.h>
#include <myhtml/serialization.h>

#include <algorithm>
#include <unordered_set>

#include "support/text.hpp"

namespace tessaloy {

struct HtmlTree {
  myhtml_t* parser = nullptr;
  myhtml_tree_t* tree = nullptr;

  HtmlTree() = default;
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;
  ~HtmlTree() {
    if (tree != nullptr) myhtml_tree_destroy(tree);
    if (parser != nullptr) myhtml_destroy(parser);
  }
};

namespace {

using Node = myhtml_tree_node_t;

// ---- loading ------------------------------------------------------------------------------------------

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const std::string_view candidate : names) {
    if (EqualsNoCase(name, candidate)) return true;
  }
  return false;
}

// The tree builder rescans its stack of open elements for every start tag, so thousands of elements left
// open make parsing quadratic. Start tags that would nest deeper than this are kept as text instead.
constexpr size_t kMaxOpenElements = 2000;

// Elements that never stay open, or that the parser closes by itself when a sibling starts.
bool ClosesByItself(std::string_view tag) {
  return OneOf(tag, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                     "track", "wbr", "keygen", "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead",
                     "tbody", "tfoot", "rb", "rt", "rp", "colgroup", "caption", "html", "head", "body"});
}

// Gives the text unchanged, or with the "<" of start tags that would nest beyond kMaxOpenElements written
// as "&lt;". The estimate follows the tree builder roughly (an end tag closes the nearest open element of
// its name and everything opened after it; raw text elements and comments are stepped over) and only
// needs to be right for pages that nest absurdly deep.
std::string_view TameDeepNesting(std::string_view html, std::string& tamed) {
  std::vector<std::string_view> open;
  size_t copied = 0;
  bool changed = false;
  size_t at = html.find('<');
  while (at != std::string_view::npos && at + 1 < html.size()) {
    size_t next = at + 1;
    if (html.compare(at, 4, "<!--") == 0) {
      const size_t end = html.find("-->", at + 4);
      next = end == std::string_view::npos ? html.size() : end + 3;
    } else if (html[at + 1] == '/' || IsAsciiLetter(html[at + 1])) {
      const bool closing = html[at + 1] == '/';
      const size_t name_start = at + (closing ? 2 : 1);
      size_t name_end = name_start;
      while (name_end < html.size() && (IsAsciiLetter(html[name_end]) || IsDigit(html[name_end]))) ++name_end;
      const std::string_view tag = html.substr(name_start, name_end - name_start);
      const size_t tag_end = html.find('>', name_end);
      next = tag_end == std::string_view::npos ? html.size() : tag_end + 1;
      const bool self_closing = tag_end != std::string_view::npos && html[tag_end - 1] == '/';
      if (closing) {
        // Only the nearest open elements are searched; a farther match counts as a stray end tag.
        const size_t reach = std::min<size_t>(open.size(), 64);
        for (size_t k = 1; k <= reach; ++k) {
          if (EqualsNoCase(open[open.size() - k], tag)) {
            open.resize(open.size() - k);
            break;
          }
        }
      } else if (OneOf(tag, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})) {
        // Raw text up to the matching end tag.
        size_t end = next;
        for (;;) {
          end = html.find("</", end);
          if (end == std::string_view::npos || EqualsNoCase(html.substr(end + 2, tag.size()), tag)) break;
          end += 2;
        }
        next = end == std::string_view::npos ? html.size() : end;
      } else if (!self_closing && !tag.empty() && !ClosesByItself(tag)) {
        if (open.size() < kMaxOpenElements) {
          open.push_back(tag);
        } else {
          tamed.append(html.substr(copied, at - copied));
          tamed += "&lt;";
          copied = at + 1;
          changed = true;
        }
      }
    }
    at = next < html.size() ? html.find('<', next) : std::string_view::npos;
  }
  if (!changed) return html;
  tamed.append(html.substr(copied));
  return tamed;
}

std::shared_ptr<HtmlTree> ParseTree(std::string_view html) {
  auto tree = std::make_shared<HtmlTree>();
  tree->parser = myhtml_create();
  if (tree->parser == nullptr) return nullptr;
  if (myhtml_init(tree->parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) return nullptr;
  tree->tree = myhtml_tree_create();
  if (tree->tree == nullptr || myhtml_tree_init(tree->tree, tree->parser) != MyHTML_STATUS_OK) return nullptr;
  std::string tamed;
  const std::string_view text = TameDeepNesting(html, tamed);
  if (myhtml_parse(tree->tree, MyENCODING_UTF_8, text.data(), text.size()) != MyHTML_STATUS_OK) return nullptr;
  return tree;
}

// ---- nodes --------------------------------------------------------------------------------------------

bool IsDocument(const Node* node) {
  return node != nullptr && myhtml_node_tag_id(const_cast<Node*>(node)) == MyHTML_TAG__UNDEF &&
         myhtml_node_parent(const_cast<Node*>(node)) == nullptr;
}

bool IsElement(Node* node) {
  if (node == nullptr) return false;
  const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
  return tag != MyHTML_TAG__TEXT && tag != MyHTML_TAG__COMMENT && tag != MyHTML_TAG__DOCTYPE && !IsDocument(node);
}

bool IsTag(Node* node, myhtml_tag_id_t tag) { return IsElement(node) && myhtml_node_tag_id(node) == tag; }

std::string_view TagNameOf(myhtml_tree_t* tree, Node* node) {
  size_t length = 0;
  const char* name = myhtml_tag_name_by_id(tree, myhtml_node_tag_id(node), &length);
  return name == nullptr ? std::string_view{} : std::string_view(name, length);
}

// Visits every node below root in document order. enter() tells whether to go into the node's children;
// leave() follows every enter(). Iterative: pages may nest deep.
template <typename Enter, typename Leave>
void Walk(Node* root, Enter enter, Leave leave) {
  Node* node = root == nullptr ? nullptr : myhtml_node_child(root);
  while (node != nullptr) {
    if (enter(node)) {
      if (Node* child = myhtml_node_child(node)) {
        node = child;
        continue;
      }
    }
    for (;;) {
      leave(node);
      if (Node* next = myhtml_node_next(node)) {
        node = next;
        break;
      }
      node = myhtml_node_parent(node);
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

std::string Attribute(Node* node, std::string_view name) {
  if (!IsElement(node) || name.empty()) return {};
  std::string key(name);
  if (myhtml_node_namespace(node) == MyHTML_NAMESPACE_HTML) {
    std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
  }
  myhtml_tree_attr_t* attribute = myhtml_attribute_by_key(node, key.data(), key.size());
  if (attribute == nullptr) return {};
  size_t length = 0;
  const char* value = myhtml_attribute_value(attribute, &length);
  return value == nullptr ? std::string() : std::string(value, length);
}

bool HasAttributeNamed(Node* node, std::string_view name) {
  if (!IsElement(node) || name.empty()) return false;
  std::string key(name);
  if (myhtml_node_namespace(node) == MyHTML_NAMESPACE_HTML) {
    std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
  }
  return myhtml_attribute_by_key(node, key.data(), key.size()) != nullptr;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string_view> SplitAtSpaces(std::string_view text) {
  std::vector<std::string_view> words;
  size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && IsSpace(text[k])) ++k;
    const size_t start = k;
    while (k < text.size() && !IsSpace(text[k])) ++k;
    if (k > start) words.push_back(text.substr(start, k - start));
  }
  return words;
}

std::string_view NodeText(Node* node) {
  size_t length = 0;
  const char* text = myhtml_node_text(node, &length);
  return text == nullptr ? std::string_view{} : std::string_view(text, length);
}

mystatus_t AppendSerialised(const char* buffer, size_t size, void* out) {
  static_cast<std::string*>(out)->append(buffer, size);
  return MyCORE_STATUS_OK;
}

std::string Serialise(Node* node) {
  std::string out;
  myhtml_serialization_tree_callback(node, AppendSerialised, &out);
  return out;
}

std::string CollapsedSpaces(std::string_view text) {
  std::string out;
  for (const std::string_view word : SplitAtSpaces(text)) {
    if (!out.empty()) out += ' ';
    out.append(word);
  }
  return out;
}

bool IsBlock(Node* node) {
  switch (myhtml_node_tag_id(node)) {
    case MyHTML_TAG_ADDRESS: case MyHTML_TAG_ARTICLE: case MyHTML_TAG_ASIDE: case MyHTML_TAG_BLOCKQUOTE:
    case MyHTML_TAG_BODY: case MyHTML_TAG_CAPTION: case MyHTML_TAG_CENTER: case MyHTML_TAG_DD: case MyHTML_TAG_DIV:
    case MyHTML_TAG_DL: case MyHTML_TAG_DT: case MyHTML_TAG_FIELDSET: case MyHTML_TAG_FIGCAPTION:
    case MyHTML_TAG_FIGURE: case MyHTML_TAG_FOOTER: case MyHTML_TAG_FORM: case MyHTML_TAG_H1: case MyHTML_TAG_H2:
    case MyHTML_TAG_H3: case MyHTML_TAG_H4: case MyHTML_TAG_H5: case MyHTML_TAG_H6: case MyHTML_TAG_HEADER:
    case MyHTML_TAG_HR: case MyHTML_TAG_HTML: case MyHTML_TAG_LI: case MyHTML_TAG_MAIN: case MyHTML_TAG_NAV:
    case MyHTML_TAG_OL: case MyHTML_TAG_P: case MyHTML_TAG_PRE: case MyHTML_TAG_SECTION: case MyHTML_TAG_TABLE:
    case MyHTML_TAG_TR: case MyHTML_TAG_UL: return true;
    default: return false;
  }
}

bool IsHidden(Node* node) {
  switch (myhtml_node_tag_id(node)) {
    case MyHTML_TAG_HEAD: case MyHTML_TAG_SCRIPT: case MyHTML_TAG_STYLE: case MyHTML_TAG_TEMPLATE:
    case MyHTML_TAG_NOSCRIPT: case MyHTML_TAG__COMMENT: case MyHTML_TAG__DOCTYPE: return true;
    default: return false;
  }
}

// The text as it would read on screen: spaces collapsed, blocks and <br> on lines of their own (CR LF),
// table cells apart by tabs; scripts, styles and the head left out.
std::string RenderedText(Node* root) {
  std::string out;
  bool want_break = false;
  bool want_space = false;
  int preformatted = 0;
  for (Node* above = root; above != nullptr; above = myhtml_node_parent(above)) {
    if (IsTag(above, MyHTML_TAG_PRE) || IsTag(above, MyHTML_TAG_TEXTAREA)) ++preformatted;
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
      if (IsSpace(value[k])) {
        want_space = true;
        ++k;
        continue;
      }
      const size_t start = k;
      while (k < value.size() && !IsSpace(value[k])) ++k;
      put(value.substr(start, k - start));
    }
  };
  const auto enter = [&](Node* node) {
    if (IsHidden(node)) return false;
    if (myhtml_node_tag_id(node) == MyHTML_TAG__TEXT) {
      text(NodeText(node));
      return false;
    }
    switch (myhtml_node_tag_id(node)) {
      case MyHTML_TAG_BR:
        if (want_break) out += "\r\n";
        out += "\r\n";
        want_break = want_space = false;
        return false;
      case MyHTML_TAG_TD:
      case MyHTML_TAG_TH:
        for (Node* before = myhtml_node_prev(node); before != nullptr; before = myhtml_node_prev(before)) {
          if (IsElement(before)) {
            want_space = false;
            put("\t");
            break;
          }
        }
        break;
      case MyHTML_TAG_PRE:
      case MyHTML_TAG_TEXTAREA: ++preformatted; break;
      default: break;
    }
    if (IsBlock(node)) line_break();
    return true;
  };
  const auto leave = [&](Node* node) {
    if (IsHidden(node) || !IsElement(node)) return;
    const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
    if ((tag == MyHTML_TAG_PRE || tag == MyHTML_TAG_TEXTAREA) && preformatted > 0) --preformatted;
    if (IsBlock(node)) line_break();
  };
  if (IsElement(root) && IsHidden(root)) return {};
  if (myhtml_node_tag_id(root) == MyHTML_TAG__TEXT) {
    text(NodeText(root));
    return out;
  }
  Walk(root, enter, leave);
  return out;
}

// ---- selectors ----------------------------------------------------------------------------------------

// Accepts the selectors that the selector engine handles safely: type, universal, id, class and attribute
// selectors, the four combinators, the structural pseudo-classes, :not(...) and the :nth-...(An+B) family.
// The engine crashes on some malformed or exotic selectors, so everything else is refused up front.
class SelectorGrammar {
 public:
  explicit SelectorGrammar(std::string_view text) : text_(text) {}

  bool Accepts() {
    SkipSpaces();
    if (!List(0)) return false;
    SkipSpaces();
    return at_ == text_.size();
  }

 private:
  char Peek(size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  bool AtEnd() const { return at_ >= text_.size(); }

  bool SkipSpaces() {
    const size_t start = at_;
    while (!AtEnd() && IsSpace(text_[at_])) ++at_;
    return at_ > start;
  }

  static bool NameStart(char c) { return IsAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }
  static bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-'; }

  bool Ident(std::string* name = nullptr) {
    const size_t start = at_;
    if (Peek() == '-') ++at_;
    if (!NameStart(Peek())) return false;
    while (!AtEnd() && NameChar(text_[at_])) ++at_;
    if (name != nullptr) *name = std::string(text_.substr(start, at_ - start));
    return true;
  }

  bool Name() {
    const size_t start = at_;
    while (!AtEnd() && NameChar(text_[at_])) ++at_;
    return at_ > start;
  }

  bool QuotedString() {
    const char quote = Peek();
    ++at_;
    while (!AtEnd() && text_[at_] != quote) {
      const char c = text_[at_];
      if (c == '\\' || c == '\n' || c == '\r' || c == '\f' || c == '\0') return false;
      ++at_;
    }
    if (AtEnd()) return false;
    ++at_;
    return true;
  }

  bool List(int nesting) {
    if (!Complex(nesting)) return false;
    for (;;) {
      const size_t save = at_;
      SkipSpaces();
      if (Peek() != ',') {
        at_ = save;
        return true;
      }
      ++at_;
      SkipSpaces();
      if (!Complex(nesting)) return false;
    }
  }

  static bool StartsCompound(char c) {
    return c == '*' || c == '#' || c == '.' || c == '[' || c == ':' || NameStart(c);
  }

  bool Complex(int nesting) {
    if (!Compound(nesting)) return false;
    for (;;) {
      const size_t save = at_;
      const bool spaced = SkipSpaces();
      const char c = Peek();
      if (c == '>' || c == '+' || c == '~') {
        ++at_;
        SkipSpaces();
        if (!Compound(nesting)) return false;
      } else if (spaced && StartsCompound(c)) {
        if (!Compound(nesting)) return false;
      } else {
        at_ = save;
        return true;
      }
    }
  }

  bool Compound(int nesting) {
    bool any = false;
    if (Peek() == '*') {
      ++at_;
      any = true;
    } else if (NameStart(Peek()) || (Peek() == '-' && NameStart(Peek(1)))) {
      if (!Ident()) return false;
      any = true;
    }
    for (;;) {
      switch (Peek()) {
        case '#':
          ++at_;
          if (!Name()) return false;
          break;
        case '.':
          ++at_;
          if (!Ident()) return false;
          break;
        case '[':
          if (!AttributeSelector()) return false;
          break;
        case ':':
          if (!Pseudo(nesting)) return false;
          break;
        default: return any;
      }
      any = true;
    }
  }

  bool AttributeSelector() {
    ++at_;
    SkipSpaces();
    if (!Ident()) return false;
    SkipSpaces();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    if (Peek() == '=') {
      ++at_;
    } else if ((Peek() == '~' || Peek() == '|' || Peek() == '^' || Peek() == '$' || Peek() == '*') && Peek(1) == '=') {
      at_ += 2;
    } else {
      return false;
    }
    SkipSpaces();
    if (Peek() == '"' || Peek() == '\'') {
      if (!QuotedString()) return false;
    } else if (!Ident()) {
      return false;
    }
    SkipSpaces();
    if (Peek() == 'i' || Peek() == 'I') {
      ++at_;
      SkipSpaces();
    }
    if (Peek() != ']') return false;
    ++at_;
    return true;
  }

  bool Pseudo(int nesting) {
    ++at_;
    std::string name;
    if (!Ident(&name)) return false;
    if (Peek() != '(') {
      return OneOf(name, {"first-child", "last-child", "only-child", "first-of-type", "last-of-type",
                          "only-of-type", "empty", "root", "checked", "disabled", "enabled", "required",
                          "optional", "link", "any-link", "read-only", "read-write"});
    }
    ++at_;
    SkipSpaces();
    if (EqualsNoCase(name, "not")) {
      if (nesting > 0 || !List(nesting + 1)) return false;
    } else if (OneOf(name, {"nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type"})) {
      if (!AnPlusB()) return false;
    } else {
      return false;
    }
    SkipSpaces();
    if (Peek() != ')') return false;
    ++at_;
    return true;
  }

  // Counts the digits read; more than nine do not fit the engine's numbers.
  size_t Digits() {
    const size_t start = at_;
    while (!AtEnd() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ - start;
  }

  bool AnPlusB() {
    std::string word;
    const size_t start = at_;
    if (Ident(&word) && (EqualsNoCase(word, "odd") || EqualsNoCase(word, "even"))) return true;
    at_ = start;
    if (Peek() == '+' || Peek() == '-') ++at_;
    const size_t a_digits = Digits();
    if (a_digits > 9) return false;
    if (Peek() != 'n' && Peek() != 'N') return a_digits > 0;
    ++at_;
    const size_t save = at_;
    SkipSpaces();
    if (Peek() == '+' || Peek() == '-') {
      ++at_;
      SkipSpaces();
      const size_t b_digits = Digits();
      return b_digits > 0 && b_digits <= 9;
    }
    at_ = save;
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// A second guard over what the selector parser built: no entry flagged bad, nothing missing. Also turns
// the case flag of attribute selectors round: the engine compares values ignoring case unless the flag
// "i" is given, the opposite of CSS, and values must compare in exact case.
bool PrepareSelectors(mycss_selectors_list_t* list, int depth) {
  if (list == nullptr || depth > 2) return false;
  for (; list != nullptr; list = list->next) {
    if ((list->flags & MyCSS_SELECTORS_FLAGS_SELECTOR_BAD) != 0 || list->entries_list == nullptr ||
        list->entries_list_length == 0) {
      return false;
    }
    for (size_t k = 0; k < list->entries_list_length; ++k) {
      mycss_selectors_entry_t* entry = list->entries_list[k].entry;
      if (entry == nullptr) return false;
      for (; entry != nullptr; entry = entry->next) {
        if ((entry->flags & MyCSS_SELECTORS_FLAGS_SELECTOR_BAD) != 0) return false;
        switch (entry->type) {
          case MyCSS_SELECTORS_TYPE_ELEMENT:
          case MyCSS_SELECTORS_TYPE_ID:
          case MyCSS_SELECTORS_TYPE_CLASS:
            if (entry->key == nullptr) return false;
            break;
          case MyCSS_SELECTORS_TYPE_ATTRIBUTE:
            if (entry->key == nullptr) return false;
            if (auto* attribute = static_cast<mycss_selectors_object_attribute_t*>(entry->value)) {
              attribute->mod =
                  attribute->mod == MyCSS_SELECTORS_MOD_I ? MyCSS_SELECTORS_MOD_UNDEF : MyCSS_SELECTORS_MOD_I;
            }
            break;
          case MyCSS_SELECTORS_TYPE_PSEUDO_CLASS:
            if (entry->sub_type <= MyCSS_SELECTORS_SUB_TYPE_PSEUDO_CLASS_UNKNOWN) return false;
            break;
          case MyCSS_SELECTORS_TYPE_PSEUDO_CLASS_FUNCTION:
            if (entry->value == nullptr) return false;
            switch (entry->sub_type) {
              case MyCSS_SELECTORS_SUB_TYPE_PSEUDO_CLASS_FUNCTION_NOT:
                if (!PrepareSelectors(static_cast<mycss_selectors_list_t*>(entry->value), depth + 1)) {
                  return false;
                }
                break;
              case MyCSS_SELECTORS_SUB_TYPE_PSEUDO_CLASS_FUNCTION_NTH_CHILD:
              case MyCSS_SELECTORS_SUB_TYPE_PSEUDO_CLASS_FUNCTION_NTH_LAST_CHILD:
              case MyCSS_SELECTORS_SUB_TYPE_PSEUDO_CLASS_FUNCTION_NTH_OF_TYPE:
              case MyCSS_SELECTORS_SUB_TYPE_PSEUDO_CLASS_FUNCTION_NTH_LAST_OF_TYPE: {
                const auto* nth = static_cast<const mycss_an_plus_b_entry_t*>(entry->value);
                if (nth->is_broken || nth->of != nullptr) return false;
                break;
              }
              default: return false;
            }
            break;
          default: return false;
        }
      }
    }
  }
  return true;
}

// Elements below scope that match the selector, each once, in document order.
std::vector<Node*> Select(Node* scope, std::string_view selector) {
  std::vector<Node*> nodes;
  if (scope == nullptr || !SelectorGrammar(selector).Accepts()) return nodes;
  mycss_t* css = mycss_create();
  mycss_entry_t* entry = mycss_entry_create();
  modest_finder_t* finder = modest_finder_create_simple();
  mycss_selectors_list_t* list = nullptr;
  myhtml_collection_t* found = nullptr;
  if (css != nullptr && entry != nullptr && finder != nullptr && mycss_init(css) == MyCSS_STATUS_OK &&
      mycss_entry_init(css, entry) == MyCSS_STATUS_OK) {
    mystatus_t status = MyCSS_STATUS_OK;
    list = mycss_selectors_parse(mycss_entry_selectors(entry), MyENCODING_UTF_8, selector.data(), selector.size(),
                                 &status);
    if (list != nullptr && status == MyCSS_STATUS_OK && PrepareSelectors(list, 0)) {
      modest_finder_by_selectors_list(finder, scope, list, &found);
    }
  }
  if (found != nullptr && found->length > 0) {
    const std::unordered_set<Node*> matches(found->list, found->list + found->length);
    ForEachDescendant(scope, [&](Node* node) {
      if (matches.count(node) != 0 && IsElement(node)) nodes.push_back(node);
    });
  }
  if (found != nullptr) myhtml_collection_destroy(found);
  if (list != nullptr) mycss_selectors_list_destroy(mycss_entry_selectors(entry), list, true);
  if (finder != nullptr) modest_finder_destroy(finder, true);
  if (entry != nullptr) mycss_entry_destroy(entry, true);
  if (css != nullptr) mycss_destroy(css, true);
  return nodes;
}

}  // namespace

// ---- HtmlDocument -------------------------------------------------------------------------------------

bool HtmlDocument::New() { return Load({}); }

bool HtmlDocument::Load(std::string_view html) {
  tree_ = ParseTree(html);
  node_ = tree_ != nullptr ? myhtml_tree_get_document(tree_->tree) : nullptr;
  if (node_ == nullptr) tree_.reset();
  return true;
}

void HtmlDocument::Attach(std::shared_ptr<HtmlTree> tree, myhtml_tree_node* node) {
  tree_ = node != nullptr ? std::move(tree) : nullptr;
  node_ = tree_ != nullptr ? node : nullptr;
}

namespace {
template <typename Keep>
HtmlElementList Collect(const std::shared_ptr<HtmlTree>& tree, Node* root, Keep keep) {
  std::vector<Node*> nodes;
  if (root != nullptr) {
    ForEachDescendant(root, [&](Node* node) {
      if (IsElement(node) && keep(node)) nodes.push_back(node);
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
  myhtml_tree_t* tree = tree_ != nullptr ? tree_->tree : nullptr;
  return Collect(tree_, node_, [&](Node* node) {
    if (tagName == "*") return true;
    const std::string_view name = TagNameOf(tree, node);
    return myhtml_node_namespace(node) == MyHTML_NAMESPACE_HTML ? EqualsNoCase(name, tagName) : name == tagName;
  });
}

HtmlElementList HtmlDocument::ElementsByName(std::string_view name) const {
  return Collect(tree_, node_,
                 [&](Node* node) { return HasAttributeNamed(node, "name") && Attribute(node, "name") == name; });
}

HtmlElementList HtmlDocument::ElementsByClassName(std::string_view classNames) const {
  const std::vector<std::string_view> wanted = SplitAtSpaces(classNames);
  if (wanted.empty()) return {};
  return Collect(tree_, node_, [&](Node* node) {
    const std::string classes = Attribute(node, "class");
    const std::vector<std::string_view> has = SplitAtSpaces(classes);
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](std::string_view name) { return std::find(has.begin(), has.end(), name) != has.end(); });
  });
}

HtmlElementList HtmlDocument::ChildNodes() const {
  std::vector<Node*> nodes;
  if (node_ != nullptr) {
    for (Node* child = myhtml_node_child(node_); child != nullptr; child = myhtml_node_next(child)) {
      nodes.push_back(child);
    }
  }
  HtmlElementList list;
  list.Attach(tree_, std::move(nodes));
  return list;
}

HtmlElementList HtmlDocument::All() const {
  return Collect(tree_, node_, [](Node*) { return true; });
}

HtmlElementList HtmlDocument::QuerySelectorAll(std::string_view selector) const {
  HtmlElementList list;
  list.Attach(tree_, Select(node_, selector));
  return list;
}

HtmlElementList HtmlDocument::QuerySelectorAllWithin(std::string_view selector) const {
  if (node_ == nullptr) return {};
  HtmlDocument copy;
  copy.Load("<html><body>" + OuterHtml() + "</body></html>");
  return copy.QuerySelectorAll(selector);
}

HtmlDocument HtmlDocument::QuerySelector(std::string_view selector) const {
  const std::vector<Node*> nodes = Select(node_, selector);
  return nodes.empty() ? HtmlDocument() : Wrap(tree_, nodes.front());
}

HtmlDocument HtmlDocument::ElementById(std::string_view id) const {
  if (id.empty() || node_ == nullptr) return {};
  Node* found = nullptr;
  Walk(
      node_,
      [&](Node* node) {
        if (found == nullptr && IsElement(node) && HasAttributeNamed(node, "id") && Attribute(node, "id") == id) {
          found = node;
        }
        return found == nullptr;
      },
      [](Node*) {});
  return Wrap(tree_, found);
}

HtmlDocument HtmlDocument::ParentNode() const {
  return node_ == nullptr ? HtmlDocument() : Wrap(tree_, myhtml_node_parent(node_));
}

HtmlDocument HtmlDocument::Body() const {
  if (!IsDocument(node_)) return {};
  return Wrap(tree_, myhtml_tree_get_node_body(tree_->tree));
}

HtmlDocument HtmlDocument::EmptyNode() const { return {}; }

bool HtmlDocument::HasAttribute(std::string_view name) const { return HasAttributeNamed(node_, name); }

bool HtmlDocument::HasAttributes() const { return IsElement(node_) && myhtml_node_attribute_first(node_) != nullptr; }

bool HtmlDocument::HasChildNodes() const { return node_ != nullptr && myhtml_node_child(node_) != nullptr; }

int HtmlDocument::NodeType() const {
  if (node_ == nullptr) return 0;
  if (IsDocument(node_)) return 9;
  switch (myhtml_node_tag_id(node_)) {
    case MyHTML_TAG__TEXT: return 3;
    case MyHTML_TAG__COMMENT: return 8;
    case MyHTML_TAG__DOCTYPE: return 10;
    default: return 1;
  }
}

std::string HtmlDocument::GetAttribute(std::string_view name) const { return Attribute(node_, name); }

std::string HtmlDocument::TagName() const {
  if (!IsElement(node_)) return {};
  std::string name(TagNameOf(tree_->tree, node_));
  if (myhtml_node_namespace(node_) == MyHTML_NAMESPACE_HTML) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  }
  return name;
}

std::string HtmlDocument::Title() const {
  if (!IsDocument(node_)) return Attribute(node_, "title");
  std::string title;
  bool found = false;
  Walk(
      node_,
      [&](Node* node) {
        if (!found && IsTag(node, MyHTML_TAG_TITLE)) {
          found = true;
          std::string text;
          ForEachDescendant(node, [&](Node* child) {
            if (myhtml_node_tag_id(child) == MyHTML_TAG__TEXT) text.append(NodeText(child));
          });
          title = CollapsedSpaces(text);
        }
        return !found;
      },
      [](Node*) {});
  return title;
}

std::string HtmlDocument::Id() const { return Attribute(node_, "id"); }

std::string HtmlDocument::ClassName() const { return Attribute(node_, "class"); }

std::string HtmlDocument::Href() const {
  if (!IsElement(node_)) return {};
  const myhtml_tag_id_t tag = myhtml_node_tag_id(node_);
  if (tag != MyHTML_TAG_A && tag != MyHTML_TAG_AREA && tag != MyHTML_TAG_LINK && tag != MyHTML_TAG_BASE) return {};
  return Attribute(node_, "href");
}

std::string HtmlDocument::OuterText() const { return InnerText(); }

std::string HtmlDocument::InnerText() const { return node_ == nullptr ? std::string() : RenderedText(node_); }

std::string HtmlDocument::TextContent() const {
  if (node_ == nullptr) return {};
  const myhtml_tag_id_t tag = myhtml_node_tag_id(node_);
  if (tag == MyHTML_TAG__TEXT || tag == MyHTML_TAG__COMMENT) return std::string(NodeText(node_));
  std::string text;
  ForEachDescendant(node_, [&](Node* node) {
    if (myhtml_node_tag_id(node) == MyHTML_TAG__TEXT) text.append(NodeText(node));
  });
  return text;
}

std::string HtmlDocument::InnerHtml() const {
  if (node_ == nullptr || (!IsElement(node_) && !IsDocument(node_))) return {};
  std::string html;
  for (Node* child = myhtml_node_child(node_); child != nullptr; child = myhtml_node_next(child)) {
    html += Serialise(child);
  }
  return html;
}

std::string HtmlDocument::OuterHtml() const {
  if (IsDocument(node_)) return InnerHtml();
  return node_ == nullptr ? std::string() : Serialise(node_);
}

// ---- HtmlElementList ----------------------------------------------------------------------------------

void HtmlElementList::Attach(std::shared_ptr<HtmlTree> tree, std::vector<myhtml_tree_node*> nodes) {
  tree_ = std::move(tree);
  nodes_ = tree_ != nullptr ? std::move(nodes) : std::vector<myhtml_tree_node*>{};
}

HtmlDocument HtmlElementList::Item(int position) const {
  if (position < 1 || static_cast<size_t>(position) > nodes_.size()) return {};
  return Wrap(tree_, nodes_[static_cast<size_t>(position) - 1]);
}

HtmlDocument HtmlElementList::ItemAt(int position) const { return Item(position); }

int HtmlElementList::Length() const { return static_cast<int>(nodes_.size()); }

}  // namespace tessaloy
