// IndexOptions: how an index reads its graph root, chosen when it is opened.
//
//   IndexOptions options;                       // the defaults: strict mode
//   Result<GraphIndex> index = GraphIndex::open("notes", options);
//
// The defaults give the strict behaviour of `open_index`: every `.md` file must
// be a valid node file, and the first one that is not fails the open. Every
// option beyond the defaults is opt-in; an index keeps its options for its
// whole life (rescans and mutations honour them).
#pragma once

namespace lorewood {

struct IndexOptions {
  bool operator==(const IndexOptions&) const = default;
};

}  // namespace lorewood
