// The filters of recall: those of hybrid search (types, suppression,
// supersession, tags, project, validity at the reference time), with one
// difference: a validity bound written as a plain date ("2026-01-05") counts
// from midnight UTC of that day, where hybrid search ignores it.
//
//   RecallFilter filter(index, options, reference_time);
//   if (filter.passes(id, entry)) ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "index/graph_index.h"
#include "query/tags.h"
#include "retrieval/recall/recall.h"

namespace lorewood {

// A validity bound: parse_time_value's time, else a plain date's midnight UTC.
std::optional<std::int64_t> validity_time(const YamlValue& value);

class RecallFilter {
 public:
  RecallFilter(const GraphIndex& index, const RecallOptions& options, std::int64_t reference);
  bool passes(const std::string& id, const NodeIndexEntry& entry) const;

 private:
  bool valid_at_reference(const NodeIndexEntry& entry) const;
  std::optional<std::int64_t> bound(const NodeIndexEntry& entry, const char* key,
                                    const std::optional<std::int64_t>& parsed) const;

  const GraphIndex& index_;
  const RecallOptions& options_;
  TagFilter tags_;
  std::int64_t reference_;
};

}  // namespace lorewood
