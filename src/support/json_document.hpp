#pragma once
// One parsed JSON value, queried and changed by member paths ("list", "data[0].order_no", "da.status").
// Missing members read as empty text, 0 or false; nothing throws.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloy {

// Kind codes of KindOf (there is no 3).
enum class JsonKind : int {
  Other = -1,
  Null = 0,  // null or missing
  Boolean = 1,
  Number = 2,
  Object = 4,
  Array = 5,
  String = 6,
};

class JsonDocument {
 public:
  JsonDocument();  // holds an empty object
  ~JsonDocument();
  JsonDocument(const JsonDocument& other);
  JsonDocument& operator=(const JsonDocument& other);
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;

  // The root becomes an empty object.
  void Reset();
  // Replaces the whole content. False (and a null root) for empty, malformed or too deeply nested text.
  // With direct false a top-level string is read once more as JSON text; nothing is ever evaluated.
  bool Parse(std::string_view text, bool direct = false);
  bool Clear();
  // Compact JSON of the whole document; empty text when the root is null.
  std::string ToText() const;

  // asJson false: the value becomes the string, its backslashes kept verbatim in every text that leaves
  // the document. asJson true: merged into an object at the path, otherwise replaces the value (an empty
  // text removes it).
  bool Set(std::string_view path, std::string_view value, bool asJson = false);
  bool SetJson(std::string_view path, std::string_view json);
  // Rewrites the path into its root-based form ("da", "da.list", "da[0]"); true when it holds a non-null value.
  bool ResolvePath(std::string& path) const;
  bool Exists(std::string_view path) const;
  JsonKind KindOf(std::string_view path) const;
  std::string GetText(std::string_view path, bool asJson = false) const;
  // GetText(path) of the document that Parse(text, direct) would give, read without building it: only
  // the value at the path is kept.
  static std::string TextAt(std::string_view text, std::string_view path, bool direct = false);
  // In one pass without building the document: what GetText gives for each of the paths after Parse(text),
  // and for each element of the array at arrayPath the text at memberPath in it. Nothing where only the
  // parsed document can tell: read the document then.
  struct Reading {
    std::vector<std::string> texts;
    std::vector<std::string> elementTexts;
  };
  static std::optional<Reading> ReadTexts(std::string_view text, const std::vector<std::string_view>& paths,
                                          std::string_view arrayPath, std::string_view memberPath);
  // Fills names with the member names of the object at the path; gives their number.
  int MemberNames(std::vector<std::string>& names, std::string_view path = {}) const;
  // Elements of the array at the path; 0 for anything else.
  int Count(std::string_view path = {}) const;
  // A new document holding a copy of the value at the path (null root when missing).
  JsonDocument SubDocument(std::string_view path) const;
  bool Append(std::string_view value, std::string_view path = {}, bool asJson = false, bool atFront = false);
  JsonDocument ElementDocument(int index, std::string_view path = {}) const;
  std::string ElementText(int index, std::string_view path = {}, bool asJson = false) const;
  bool SetElement(int index, std::string_view path, std::string_view value, bool asJson = false);
  bool RemoveElement(int index, std::string_view path = {});
  bool Remove(std::string_view path);
  bool SetNumber(std::string_view path, double number);
  double GetNumber(std::string_view path) const;
  std::string GetJson(std::string_view path) const;
  // Fills values with the texts of the strings, numbers and booleans under the path; gives their number.
  int LeafValues(std::vector<std::string>& values, std::string_view path = {}, bool recursive = false) const;

 private:
  explicit JsonDocument(std::unique_ptr<nlohmann::ordered_json> root);
  nlohmann::ordered_json& Root();
  const nlohmann::ordered_json& Root() const;

  std::unique_ptr<nlohmann::ordered_json> root_;  // never null except in a moved-from document
};

}  // namespace tessaloy
