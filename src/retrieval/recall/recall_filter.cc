/*
 * Decides whether a node passes recall's filters, checked in turn: type list, suppression,
 * supersession, tags, project and then validity at the reference time. A validity bound comes from
 * the parsed search field when there is one, else from the node's raw metadata via validity_time.
 * That function also accepts a plain YYYY-MM-DD date as midnight UTC.
 */
#include "retrieval/recall/recall_filter.h"

#include <algorithm>

#include "query/time_value.h"

namespace lorewood {

namespace {

// Checks the shape only: ten characters, dashes at positions 4 and 7, digits elsewhere, so
// "2026-13-40" passes here and is left for the parse below to reject.
bool is_plain_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[k] < '0' || text[k] > '9') return false;
  return true;
}

}  // namespace

std::optional<std::int64_t> validity_time(const YamlValue& value) {
  if (std::optional<std::int64_t> time = parse_time_value(value)) return time;
  const YamlValue& plain = value.untagged();
  if (!plain.is_string() || !is_plain_date(plain.as_string())) return std::nullopt;
  return parse_rfc3339(plain.as_string() + "T00:00:00Z");  // checks month and day
}

RecallFilter::RecallFilter(const GraphIndex& index, const RecallOptions& options,
                           std::int64_t reference)
    : index_(index), options_(options), tags_(options.tags), reference_(reference) {}

bool RecallFilter::passes(const std::string& id, const NodeIndexEntry& entry) const {
  const SearchFields& fields = entry.search;
  const std::vector<std::string>& types = options_.node_types;
  if (!types.empty() &&
      std::find(types.begin(), types.end(), entry.metadata.node_type) == types.end())
    return false;
  if (!options_.include_suppressed && fields.suppressed) return false;
  if (!options_.include_superseded && index_.derived().is_superseded(id)) return false;
  if (!tags_.matches_folded(fields.folded_tags)) return false;
  // A node with no project of its own passes; only a different project rejects it.
  if (options_.project) {
    const std::optional<std::string_view> own = fields.project();
    if (own && *own != *options_.project) return false;
  }
  return valid_at_reference(entry);
}

std::optional<std::int64_t> RecallFilter::bound(const NodeIndexEntry& entry, const char* key,
                                                const std::optional<std::int64_t>& parsed) const {
  // The parsed search field wins; the raw metadata under `key` is read only when that field is
  // absent.
  if (parsed) return parsed;
  auto found = entry.metadata.extra.find(key);
  if (found == entry.metadata.extra.end()) return std::nullopt;
  return validity_time(found->second);
}

bool RecallFilter::valid_at_reference(const NodeIndexEntry& entry) const {
  const SearchFields& fields = entry.search;
  if (std::optional<std::int64_t> from = bound(entry, "valid_from", fields.valid_from);
      from && *from > reference_)
    return false;
  const std::optional<std::int64_t> until = bound(entry, "valid_until", fields.valid_until);
  // `valid_from` is inclusive and `valid_until` exclusive: with a reference of 100, a from of 100
  // passes, but an until of 100 fails.
  return !until || *until > reference_;
}

}  // namespace lorewood
