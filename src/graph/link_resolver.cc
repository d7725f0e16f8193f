/*
 * Turns the slot numbers LinkLookup finds into pointers to ids and attachment paths held in the
 * index's link tables. A null pointer means the link names nothing, and the pointers last only
 * while the index is unchanged.
 */
#include "graph/link_resolver.h"

namespace lorewood {

LinkResolver::LinkResolver(const GraphIndex& index)
    : tables_(index.derived().links(index).tables()), lookup_(tables_) {}

const std::string* LinkResolver::resolve(const NodeIndexEntry& from, std::string_view trimmed) {
  std::optional<std::uint32_t> slot = lookup_.resolve(from, trimmed);
  return slot ? &tables_.id(*slot) : nullptr;
}

LinkResolution LinkResolver::resolve(const NodeIndexEntry& from, const LinkTarget& target) {
  LinkNamed named = lookup_.resolve(from, target);
  return LinkResolution{named.node ? &tables_.id(*named.node) : nullptr,
                        named.attachment ? &named.attachment->path : nullptr};
}

}  // namespace lorewood
