#include "support/css_selector.hpp"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/html_document.hpp"
#include "testing/file_bytes.hpp"

namespace tessaloy {
namespace {

// ---- a naive matcher to compare with: each compound a predicate, each combinator a walk --------------

std::string Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::optional<std::string> Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  if (value == nullptr) return std::nullopt;
  std::string text = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

bool HasWord(const std::optional<std::string>& list, const std::string& word) {
  if (!list) return false;
  std::string padded = " " + *list + " ";
  for (char& c : padded) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f') c = ' ';
  }
  return padded.find(" " + word + " ") != std::string::npos;
}

int IndexAmongSiblings(xmlNode* node, bool sameName, bool fromEnd) {
  int index = 1;
  for (xmlNode* other = fromEnd ? node->next : node->prev; other != nullptr; other = fromEnd ? other->next : other->prev) {
    if (other->type == XML_ELEMENT_NODE && (!sameName || Name(other) == Name(node))) ++index;
  }
  return index;
}

bool IsEmpty(xmlNode* node) {
  for (xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return false;
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr &&
        child->content[0] != 0) {
      return false;
    }
  }
  return true;
}

struct Piece {
  const char* text;
  std::function<bool(xmlNode*)> matches;
};

// Simple selectors written after an optional type, with what each means.
const std::vector<Piece>& Pieces() {
  static const std::vector<Piece> pieces = {
      {"#a", [](xmlNode* n) { return Attribute(n, "id") == "a"; }},
      {".x", [](xmlNode* n) { return HasWord(Attribute(n, "class"), "x"); }},
      {"[name]", [](xmlNode* n) { return Attribute(n, "name").has_value(); }},
      {"[name=s]", [](xmlNode* n) { return Attribute(n, "name") == "s"; }},
      {"[type=hidden]", [](xmlNode* n) { return Attribute(n, "type") == "hidden"; }},
      {":first-child", [](xmlNode* n) { return IndexAmongSiblings(n, false, false) == 1; }},
      {":last-child", [](xmlNode* n) { return IndexAmongSiblings(n, false, true) == 1; }},
      {":only-child", [](xmlNode* n) { return IndexAmongSiblings(n, false, false) + IndexAmongSiblings(n, false, true) == 2; }},
      {":nth-child(2n+1)", [](xmlNode* n) { return IndexAmongSiblings(n, false, false) % 2 == 1; }},
      {":nth-child(-n+2)", [](xmlNode* n) { return IndexAmongSiblings(n, false, false) <= 2; }},
      {":nth-last-child(2)", [](xmlNode* n) { return IndexAmongSiblings(n, false, true) == 2; }},
      {":first-of-type", [](xmlNode* n) { return IndexAmongSiblings(n, true, false) == 1; }},
      {":nth-of-type(2)", [](xmlNode* n) { return IndexAmongSiblings(n, true, false) == 2; }},
      {":root", [](xmlNode* n) { return n->parent != nullptr && n->parent->type != XML_ELEMENT_NODE; }},
      {":empty", [](xmlNode* n) { return IsEmpty(n); }},
      {":not(.x)", [](xmlNode* n) { return !HasWord(Attribute(n, "class"), "x"); }},
      {":not(b)", [](xmlNode* n) { return Name(n) != "b"; }},
      {":not([name])", [](xmlNode* n) { return !Attribute(n, "name").has_value(); }},
      {":not(:first-child)", [](xmlNode* n) { return IndexAmongSiblings(n, false, false) != 1; }},
  };
  return pieces;
}

struct Compound {
  std::string text;
  std::vector<std::function<bool(xmlNode*)>> tests;
  char combinator = 0;  // to the compound before
};

using Complex = std::vector<Compound>;

Compound RandomCompound(std::mt19937& random) {
  static const char* types[] = {"", "", "*", "b", "div", "td", "tr", "input", "a", "li", "p", "span", "option", "DIV"};
  Compound compound;
  const std::string type = types[random() % std::size(types)];
  compound.text = type;
  if (!type.empty() && type != "*") {
    std::string lower = type;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    compound.tests.push_back([lower](xmlNode* n) { return Name(n) == lower; });
  }
  for (int k = random() % 3; k > 0; --k) {
    const Piece& piece = Pieces()[random() % Pieces().size()];
    compound.text += piece.text;
    compound.tests.push_back(piece.matches);
  }
  if (compound.text.empty()) compound.text = "*";
  return compound;
}

// Whether the element is the subject of the complex selector's compounds up to `last`.
bool Matches(const Complex& complex, size_t last, xmlNode* element) {
  for (const auto& test : complex[last].tests) {
    if (!test(element)) return false;
  }
  if (last == 0) return true;
  const auto previousElement = [](xmlNode* n) {
    for (n = n->prev; n != nullptr && n->type != XML_ELEMENT_NODE; n = n->prev) {
    }
    return n;
  };
  xmlNode* parent = element->parent != nullptr && element->parent->type == XML_ELEMENT_NODE ? element->parent : nullptr;
  switch (complex[last].combinator) {
    case '>': return parent != nullptr && Matches(complex, last - 1, parent);
    case ' ':
      for (xmlNode* above = parent; above != nullptr && above->type == XML_ELEMENT_NODE; above = above->parent) {
        if (Matches(complex, last - 1, above)) return true;
      }
      return false;
    case '+': {
      xmlNode* before = previousElement(element);
      return before != nullptr && Matches(complex, last - 1, before);
    }
    default:
      for (xmlNode* before = previousElement(element); before != nullptr; before = previousElement(before)) {
        if (Matches(complex, last - 1, before)) return true;
      }
      return false;
  }
}

std::vector<xmlNode*> NaiveSelect(xmlDocPtr doc, const std::vector<Complex>& group) {
  std::vector<xmlNode*> found;
  std::vector<xmlNode*> order;
  // Document order, iteratively.
  for (xmlNode* node = doc->children; node != nullptr;) {
    if (node->type == XML_ELEMENT_NODE) order.push_back(node);
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node == reinterpret_cast<xmlNode*>(doc)) node = nullptr;
    }
    if (node != nullptr) node = node->next;
  }
  for (xmlNode* element : order) {
    for (const Complex& complex : group) {
      if (Matches(complex, complex.size() - 1, element)) {
        found.push_back(element);
        break;
      }
    }
  }
  return found;
}

std::string Written(const std::vector<Complex>& group) {
  static const char* spacing[] = {"", " "};
  std::string text;
  for (size_t k = 0; k < group.size(); ++k) {
    if (k > 0) text += ", ";
    for (size_t c = 0; c < group[k].size(); ++c) {
      const char combinator = group[k][c].combinator;
      if (combinator == ' ') text += ' ';
      else if (combinator != 0) text += std::string(spacing[c % 2]) + combinator + spacing[(c / 2) % 2];
      text += group[k][c].text;
    }
  }
  return text;
}

std::vector<std::string> Pages() {
  const auto repeated = [](const std::string& head, const std::string& piece, size_t size) {
    std::string page = head;
    while (page.size() < size) page += piece;
    return page + "<input name='x' value='found'>";
  };
  std::vector<std::string> pages = {
      repeated("", "<b><div></b>", 1200), repeated("<svg><title>", "<div>", 900), repeated("<!-->", "<div>", 900),
      repeated("", "<div>", 900), repeated("", "<b>", 900),
      repeated("", "<table><form><tr><td><input name=s><form></td></table><select><option>", 1500),
      // Runs of elements that stand alike but differ in names and attributes.
      repeated("<div>", "<span><b><i class=x><em>", 900), repeated("", "<p><b id=a></b><b></b></p>", 900),
      repeated("<ul>", "<li><b></b><b class=x></b><i id=a></i><b name=s></b> <p></p><b>t</b></li>", 1500),
      repeated("<table>", "<tr><td><input type=hidden name=s><td class='x y'>x<td><a id=a>y</a></tr>", 1500),
  };
  const std::filesystem::path fuzz = std::filesystem::path(TESSALOY_FIXTURES).parent_path() / "fuzz" / "corpus";
  for (const char* folder : {"html_document", "html_selector"}) {
    for (const auto& entry : std::filesystem::directory_iterator(fuzz / folder)) {
      pages.push_back(testing::FileBytes(entry.path().string()));
    }
  }
  pages.push_back(testing::FileBytes((std::filesystem::path(TESSALOY_FIXTURES) / "consign_page.html").string()));
  return pages;
}

// Random groups, from one complex selector to more than a pass holds, with repeats, matched by the
// document's matcher and by the naive one over hostile shapes, fuzz seeds and a real page.
TEST(CssSelectorTest, AgreesWithANaiveMatcher) {
  std::mt19937 random(25);
  std::vector<std::vector<Complex>> groups;
  for (int g = 0; g < 150; ++g) {
    static const size_t sizes[] = {1, 1, 2, 3, 8, 40, 90};
    std::vector<Complex> group;
    for (size_t k = sizes[random() % std::size(sizes)]; k > 0; --k) {
      if (group.size() > 3 && random() % 4 == 0) {
        group.push_back(group[random() % group.size()]);  // written again
        continue;
      }
      Complex complex;
      for (int c = 1 + random() % 4; c > 0; --c) {
        Compound compound = RandomCompound(random);
        compound.combinator = complex.empty() ? 0 : " >+~"[random() % 4];
        complex.push_back(std::move(compound));
      }
      group.push_back(std::move(complex));
    }
    groups.push_back(std::move(group));
  }
  // Alone, a complex selector's every miss shows.
  std::vector<std::vector<Complex>> alone;
  for (const auto& group : groups) {
    for (const Complex& complex : group) alone.push_back({complex});
  }
  groups.insert(groups.end(), alone.begin(), alone.end());
  int pagesCompared = 0;
  for (const std::string& page : Pages()) {
    std::string storage;
    const std::string_view text = HtmlParserInput(page, storage);
    if (text.empty()) continue;
    xmlDocPtr doc = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", HtmlParserOptions());
    ASSERT_NE(doc, nullptr);
    ElementIndex index(reinterpret_cast<xmlNode*>(doc));
    for (const auto& group : groups) {
      const std::string selector = Written(group);
      ASSERT_TRUE(IsSupportedSelector(selector)) << selector;
      EXPECT_EQ(SelectElements(reinterpret_cast<xmlNode*>(doc), selector, &index), NaiveSelect(doc, group))
          << selector.substr(0, 200) << " on " << page.substr(0, 60);
    }
    ++pagesCompared;
    xmlFreeDoc(doc);
  }
  EXPECT_GT(pagesCompared, 10);
}

}  // namespace
}  // namespace tessaloy
