/*
 * Queues analytics entries in memory and joins their JSON texts into one upload. Building the
 * payload leaves the queue as it is; entries go when their ids are acknowledged.
 */
#include "tests/backend/fake_analytics_source.h"

#include <algorithm>

namespace backend_test {

void FakeAnalyticsSource::Add(std::string id, std::string json) {
  if (_collecting) _entries.push_back({std::move(id), std::move(json)});
}

bool FakeAnalyticsSource::HasPendingAnalytics() { return _collecting && !_entries.empty(); }

std::string FakeAnalyticsSource::GetAnalyticsPayload() {
  std::string text = R"({"list":[)";
  bool first = true;
  for (const Entry& entry : _entries) {
    if (entry.json.empty()) continue;
    const size_t added = entry.json.size() + (first ? 0 : 1);
    // The text starts at 9 characters, and 2 are held back for the closing pair. The first entry
    // that does not fit ends the loop, so a later, shorter one cannot overtake it.
    if (text.size() + added > UploadLimit - 2) break;
    if (!first) text.push_back(',');
    text += entry.json;
    first = false;
  }
  return text + "]}";
}

void FakeAnalyticsSource::AcknowledgeAnalytics(const std::optional<std::vector<std::string>>& ids) {
  if (!ids) return;
  std::erase_if(_entries, [&](const Entry& entry) { return std::find(ids->begin(), ids->end(), entry.id) != ids->end(); });
}

void FakeAnalyticsSource::DisableAnalytics() { _collecting = false; }

}  // namespace backend_test
