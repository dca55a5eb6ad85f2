#pragma once
// The platform's list answers: how the platform took the request, the entries of its "list" and the entry the
// answer preselects. The gift list and the sender-address list share this shape.
#include <string>
#include <vector>

#include "platform/platform_answer.hpp"
#include "support/json_document.hpp"

namespace tessaloy {

template <typename Entry>
struct EntryListAnswer {
  PlatformAnswer answer;       // how the platform took the request
  std::vector<Entry> entries;  // empty unless the platform accepted the request
  int preselected = -1;        // the last entry whose id is the answer's preselecting member; -1 for none
};

// Reads each element of "list" with readEntry; an entry is preselected when its id equals the text of the
// answer's member preselectedBy.
template <typename Entry, typename ReadEntry>
EntryListAnswer<Entry> ReadEntryList(const JsonDocument& answer, const char* preselectedBy, ReadEntry readEntry,
                                     std::string Entry::*id) {
  EntryListAnswer<Entry> read;
  read.answer = ReadPlatformAnswer(answer);
  if (!read.answer.Accepted()) return read;
  const std::string preselected = answer.GetText(preselectedBy);
  const int count = answer.Count("list");
  read.entries.reserve(count > 0 ? count : 0);
  for (int k = 0; k < count; ++k) {
    read.entries.push_back(readEntry(answer.ElementDocument(k, "list")));
    if (read.entries.back().*id == preselected) read.preselected = k;
  }
  return read;
}

}  // namespace tessaloy
