#include "support/regex_matcher.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <utility>

#include "support/text.hpp"

namespace tessaloy {
namespace {

// Bounds per match attempt, so that no pattern can run away on any subject.
constexpr uint32_t kMatchLimit = 1'000'000;
// A bound on the steps of one whole search, all start positions together: the engine's own limits apply
// to one start position each, so a pattern that backtracks at every position of a long subject would
// otherwise run for as many times as long.
constexpr uint64_t kSearchSteps = 5'000'000;

struct SearchBudget {
  uint64_t left = kSearchSteps;
};

// Called by the engine before every item of the pattern.
int CountStep(pcre2_callout_block*, void* data) {
  auto* budget = static_cast<SearchBudget*>(data);
  if (budget->left == 0) return PCRE2_ERROR_CALLOUT;
  --budget->left;
  return 0;
}
constexpr uint32_t kDepthLimit = 10'000;
constexpr uint32_t kHeapLimitKib = 32 * 1024;

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::string ReplaceQuoteMarkers(std::string_view pattern) {
  constexpr std::string_view marker = "#引号";
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = pattern.find(marker, pos)) != std::string_view::npos; pos = hit + marker.size()) {
    out.append(pattern.substr(pos, hit - pos));
    out += '"';
  }
  out.append(pattern.substr(pos));
  return out;
}

// Behind an empty match the next attempt starts one character further on, as JavaScript does.
size_t NextCharacter(std::string_view subject, size_t pos) {
  ++pos;
  while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

}  // namespace

bool RegexMatcher::Execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                           bool multiline, bool global, bool quoteMarker) {
  matches_.clear();
  pattern_ = quoteMarker ? ReplaceQuoteMarkers(pattern) : std::string(pattern);
  subject_ = std::string(subject);

  // JavaScript behaviour: \uhhhh escapes, unset back references match empty, "[]" and "[^]" allowed,
  // "$" only at the very end unless multiline, and the dot stops at CR and LF.
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_AUTO_CALLOUT |
                     PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (!caseSensitive) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;

  std::unique_ptr<pcre2_compile_context, CompileContextFree> compileContext(pcre2_compile_context_create(nullptr));
  std::unique_ptr<pcre2_match_context, MatchContextFree> matchContext(pcre2_match_context_create(nullptr));
  if (!compileContext || !matchContext) return false;
  pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANYCRLF);
  pcre2_set_match_limit(matchContext.get(), kMatchLimit);
  pcre2_set_depth_limit(matchContext.get(), kDepthLimit);
  pcre2_set_heap_limit(matchContext.get(), kHeapLimitKib);
  SearchBudget budget;
  pcre2_set_callout(matchContext.get(), CountStep, &budget);

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  std::unique_ptr<pcre2_code, CodeFree> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()),
                                                           pattern_.size(), options, &errorCode, &errorOffset,
                                                           compileContext.get()));
  if (!code) return false;
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) return false;
  uint32_t groupCount = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groupCount);

  // Invalid UTF-8 is a barrier no match crosses. The subject is cut once into its valid fragments,
  // each matched on its own without a further check; letting the engine check the rest of the subject
  // on every attempt would make a global run quadratic.
  std::vector<std::pair<size_t, size_t>> fragments;  // start, length
  for (size_t pos = 0;;) {
    const size_t valid = ValidUtf8Prefix(std::string_view(subject_).substr(pos));
    if (valid > 0 || subject_.empty()) fragments.emplace_back(pos, valid);
    pos += valid;
    if (pos >= subject_.size()) break;
    ++pos;  // one undecodable byte
    if (pos == subject_.size()) {
      fragments.emplace_back(pos, 0);  // the very end can still match empty
      break;
    }
  }

  for (const auto& [start, length] : fragments) {
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject_.data() + start);
    uint32_t matchOptions = PCRE2_NO_UTF_CHECK;
    if (start > 0) matchOptions |= PCRE2_NOTBOL;
    if (start + length < subject_.size()) matchOptions |= PCRE2_NOTEOL;
    const std::string_view fragment = std::string_view(subject_).substr(start, length);
    for (size_t pos = 0; pos <= length;) {
      const int found = pcre2_match(code.get(), bytes, length, pos, matchOptions, data.get(), matchContext.get());
      if (found == PCRE2_ERROR_NOMATCH) break;
      // A bound was reached: the matches found so far stand, and the search goes no further.
      if (found < 0) return true;
      const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
      const uint32_t pairs = pcre2_get_ovector_count(data.get());
      // \K can put a match's end before its start; such a match is not kept.
      if (vector[1] < vector[0]) break;
      Match match;
      match.whole = {start + vector[0], vector[1] - vector[0], true};
      match.groups.resize(groupCount);
      for (uint32_t g = 1; g <= groupCount && g < pairs; ++g) {
        if (vector[2 * g] == PCRE2_UNSET || vector[2 * g + 1] < vector[2 * g]) continue;
        match.groups[g - 1] = {start + vector[2 * g], vector[2 * g + 1] - vector[2 * g], true};
      }
      matches_.push_back(std::move(match));
      if (!global) return true;
      pos = vector[1] > vector[0] ? vector[1] : NextCharacter(fragment, vector[1]);
    }
  }
  return true;
}

std::string RegexMatcher::PatternText() const { return pattern_; }

std::string RegexMatcher::ReplaceAll(std::string_view replacement) const {
  std::string out;
  size_t copied = 0;
  for (const Match& match : matches_) {
    out.append(subject_, copied, match.whole.start - copied);
    for (size_t k = 0; k < replacement.size(); ++k) {
      const char c = replacement[k];
      const auto digit = [&](size_t at) {
        return at < replacement.size() && replacement[at] >= '0' && replacement[at] <= '9'
                   ? replacement[at] - '0'
                   : -1;
      };
      if (c != '$' || k + 1 == replacement.size()) {
        out += c;
        continue;
      }
      const char next = replacement[k + 1];
      if (next == '$') {
        out += '$';
        ++k;
        continue;
      }
      if (next == '&') {
        out.append(subject_, match.whole.start, match.whole.length);
        ++k;
        continue;
      }
      // Two digits when they name an existing group, else one; "$0" and unknown groups stay as written.
      const int first = digit(k + 1);
      const int second = digit(k + 2);
      const int groups = static_cast<int>(match.groups.size());
      int group = -1;
      size_t used = 0;
      if (first >= 0 && second >= 0 && first * 10 + second >= 1 && first * 10 + second <= groups) {
        group = first * 10 + second, used = 2;
      } else if (first >= 1 && first <= groups) {
        group = first, used = 1;
      }
      if (group < 0) {
        out += c;
        continue;
      }
      const Span& span = match.groups[group - 1];
      if (span.set) out.append(subject_, span.start, span.length);
      k += used;
    }
    copied = match.whole.start + match.whole.length;
  }
  out.append(subject_, copied, std::string::npos);
  return out;
}

int RegexMatcher::MatchCount() const { return static_cast<int>(matches_.size()); }

std::string RegexMatcher::MatchText(int matchIndex) const {
  int unused = 0;
  return MatchText(matchIndex, unused, false);
}

std::string RegexMatcher::MatchText(int matchIndex, int& position, bool wantPosition) const {
  if (matchIndex < 1 || matchIndex > MatchCount()) {
    if (wantPosition) position = -1;
    return {};
  }
  const Span& span = matches_[matchIndex - 1].whole;
  if (wantPosition) position = static_cast<int>(span.start);
  return subject_.substr(span.start, span.length);
}

const RegexMatcher::Span* RegexMatcher::GroupSpan(int matchIndex, int groupIndex) const {
  if (matchIndex < 1 || matchIndex > MatchCount()) return nullptr;
  const std::vector<Span>& groups = matches_[matchIndex - 1].groups;
  if (groupIndex < 1 || groupIndex > static_cast<int>(groups.size())) return nullptr;
  const Span& span = groups[groupIndex - 1];
  return span.set ? &span : nullptr;
}

std::string RegexMatcher::GroupText(int matchIndex, int groupIndex) const {
  int unused = 0;
  return GroupText(matchIndex, groupIndex, unused, false);
}

std::string RegexMatcher::GroupText(int matchIndex, int groupIndex, int& position, bool wantPosition) const {
  const Span* span = GroupSpan(matchIndex, groupIndex);
  if (wantPosition) position = span ? static_cast<int>(span->start) : -1;
  return span ? subject_.substr(span->start, span->length) : std::string();
}

int RegexMatcher::GroupCount() const {
  return matches_.empty() ? 0 : static_cast<int>(matches_.front().groups.size());
}

}  // namespace tessaloy
