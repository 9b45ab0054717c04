#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "backend/analytics_source.h"
#include "backend/records/saved_records.h"

namespace backend_test {

// A stand-in for the app's analytics queue: entries kept in memory, in order, each an id and its
// JSON text, uploaded as many as fit.
class FakeAnalyticsSource : public backend::IAnalyticsSource {
 public:
  // The upload text stays within this many characters; the last two close it.
  static constexpr size_t UploadLimit = backend::data::AnalyticsUpload::Limit;

  // Appended only while collecting is on.
  void Add(std::string id, std::string json);
  size_t Count() const { return _entries.size(); }
  bool Collecting() const { return _collecting; }

  bool HasPendingAnalytics() override;
  // {"list":[...]} with the queued entries in order, as many as fit; the rest wait.
  std::string GetAnalyticsPayload() override;
  void AcknowledgeAnalytics(const std::optional<std::vector<std::string>>& ids) override;
  void DisableAnalytics() override;

 private:
  struct Entry {
    std::string id;
    std::string json;
  };
  std::vector<Entry> _entries;
  bool _collecting = true;
};

}  // namespace backend_test
