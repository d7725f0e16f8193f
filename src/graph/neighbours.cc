#include "graph/neighbours.h"

#include <memory>
#include <unordered_set>

#include "graph/name_keys.h"
#include "platform/seeded_hash.h"

namespace lorewood {

namespace {

using ViewSet = std::unordered_set<std::string_view, SeededHash, TextEqual>;

}  // namespace

std::vector<const std::string*> neighbours(const GraphIndex& index, const EntryWalk& walk,
                                           LinkResolver& resolver,
                                           std::span<const std::string_view> ids) {
  std::unordered_set<const std::string*> found;
  std::vector<const std::string*> result;
  auto add = [&](const std::string& id) {
    if (found.insert(&id).second) result.push_back(&id);
  };
  auto ignore = [](std::string_view) {};

  ViewSet targets;                            // the indexed ones among `ids`
  auto names = std::make_unique<NameKeys>();  // the texts that could name one of them
  for (std::string_view id : ids) {
    const NodeIndexEntry* entry = index.entry(id);
    if (entry == nullptr || !targets.insert(id).second) continue;
    names->add_node(index, id, *entry);
    resolver.for_each_link(*entry, add, ignore);
  }
  if (targets.empty()) return result;

  walk.for_each(kReadsLinkKeys, [&](const std::string& source_id, const NodeIndexEntry& entry) {
    if (!names->may_name(entry)) return;
    bool links_to_target = false;
    resolver.for_each_link(
        entry, [&](const std::string& target) { links_to_target |= targets.contains(target); },
        ignore);
    if (links_to_target) add(source_id);
  });
  return result;
}

}  // namespace lorewood
