/*
 * Builds one YamlValue from the reader's event stream. Open sequences and mappings sit on a stack
 * of frames; each finished node (a scalar, an alias copy or a closed collection) goes to deliver,
 * which appends it to the top frame as an item, a pending key or that key's value, or makes it the
 * root once the stack is empty. Every value travels with an Extent (nodes, bytes, height), so
 * aliases can be bounded by depth and by total copied size without walking the copy. Anchored
 * values are kept in a name map only when the text holds a '*'. With a layout, the root's kind and
 * the spans of top-level mapping entries are recorded as nodes arrive; any refusal stores a
 * positioned message through fail and returns false.
 */
#include "node/frontmatter/yaml_tree_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "node/frontmatter/yaml_core_schema.h"

namespace lorewood {
namespace {

// Tags with this prefix are the standard ones; classify_tag and tag_display strip it to get the
// short name.
constexpr std::string_view kStandardTagPrefix = "tag:yaml.org,2002:";

// Mappings up to this many entries are checked for duplicate keys by a linear
// scan; larger ones get a hash index.
constexpr std::size_t kLinearKeyScan = 8;

enum class TagClass { None, NonSpecific, Str, Int, Float, Bool, Null, Seq, Map, Other };

// An empty tag means untagged and "!" is the non-specific tag. A tag without the standard prefix,
// or a standard name not listed here, is Other and stays on the value as a tag.
TagClass classify_tag(std::string_view tag) {
  if (tag.empty()) return TagClass::None;
  if (tag == "!") return TagClass::NonSpecific;
  if (!tag.starts_with(kStandardTagPrefix)) return TagClass::Other;
  std::string_view name = tag.substr(kStandardTagPrefix.size());
  if (name == "str") return TagClass::Str;
  if (name == "int") return TagClass::Int;
  if (name == "float") return TagClass::Float;
  if (name == "bool") return TagClass::Bool;
  if (name == "null") return TagClass::Null;
  if (name == "seq") return TagClass::Seq;
  if (name == "map") return TagClass::Map;
  return TagClass::Other;
}

// "!!int" for a standard tag, the tag itself otherwise.
std::string tag_display(std::string_view tag) {
  if (tag.starts_with(kStandardTagPrefix))
    return "!!" + std::string(tag.substr(kStandardTagPrefix.size()));
  return std::string(tag);
}

// An untagged scalar: plain ones resolve by the core schema, others are strings.
YamlValue untagged_scalar(std::string_view text, bool plain) {
  // Only plain scalars are resolved, so a quoted '123' stays a string.
  if (plain) {
    if (auto resolved = resolve_core_scalar(text)) return std::move(*resolved);
  }
  return YamlValue::string(std::string(text));
}

// Hash of `size` (at most 8) bytes at `data`, marked with a kind. `data` may be
// null when `size` is 0: memcpy must not see a null pointer even then.
std::uint64_t bytes_hash(char kind, const void* data, std::size_t size) {
  char buffer[1 + sizeof(std::uint64_t)];
  buffer[0] = kind;
  if (size > 0) std::memcpy(buffer + 1, data, size);
  // The kind byte keeps equal payload bytes of different kinds apart; an Int is hashed as 9 bytes,
  // 'i' followed by its 8 bytes.
  return static_cast<std::uint64_t>(SeededHash{}(std::string_view(buffer, 1 + size)));
}

std::uint64_t combine(std::uint64_t seed, std::uint64_t h) {
  // Mixes `h` into `seed` with shifts of the seed, so the result depends on order and [a, b] and
  // [b, a] usually hash apart.
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Hash of a mapping key, consistent with YamlValue::operator== (0.0 and -0.0
// hash alike). Scalars go through the seeded hash so that crafted keys cannot
// pile into one bucket.
std::uint64_t key_hash(const YamlValue& value) {
  switch (value.kind()) {
    case YamlValue::Kind::Null: return bytes_hash('n', nullptr, 0);
    case YamlValue::Kind::Bool: {
      char b = value.as_bool() ? 1 : 0;
      return bytes_hash('b', &b, 1);
    }
    case YamlValue::Kind::Int: {
      std::int64_t i = value.as_int();
      return bytes_hash('i', &i, sizeof i);
    }
    case YamlValue::Kind::UInt: {
      std::uint64_t u = value.as_uint();
      return bytes_hash('u', &u, sizeof u);
    }
    case YamlValue::Kind::Float: {
      // -0.0 == 0 is true, so both zeros are hashed as +0.0; a NaN compares unequal to 0 and keeps
      // its own bytes.
      double d = value.as_float() == 0 ? 0.0 : value.as_float();
      return bytes_hash('f', &d, sizeof d);
    }
    // Strings use the seeded hash of their text directly, with no kind byte.
    case YamlValue::Kind::String: return SeededHash{}(value.as_string());
    case YamlValue::Kind::Sequence: {
      std::uint64_t h = bytes_hash('s', nullptr, 0);
      for (const YamlValue& item : value.as_sequence()) h = combine(h, key_hash(item));
      return h;
    }
    case YamlValue::Kind::Mapping: {
      std::uint64_t h = bytes_hash('m', nullptr, 0);
      for (const auto& [k, v] : value.as_mapping())
        h = combine(combine(h, key_hash(k)), key_hash(v));
      return h;
    }
    case YamlValue::Kind::Tagged:
      return combine(SeededHash{}(value.tag()), key_hash(value.tagged_value()));
  }
  // Reached only for a kind outside the switch.
  return 0;
}

}  // namespace

// Size of a finished value: nodes, scalar and tag bytes, and nesting height
// (0 for a scalar, 1 + the children's height for a collection).
struct YamlTreeBuilder::Extent {
  std::size_t nodes = 0;
  std::size_t bytes = 0;
  // For example, a scalar is 0, [a] is 1 and [[a]] is 2.
  std::size_t height = 0;
};

// A sequence or mapping being built.
struct YamlTreeBuilder::Frame {
  bool is_mapping = false;
  bool flow = false;
  YamlSequence items;
  YamlMapping entries;
  // Set while a mapping's key waits for its value; deliver treats the next node as that value and
  // then clears it.
  std::optional<YamlValue> pending_key;
  std::string tag;     // empty when untagged
  std::string anchor;  // empty when not anchored
  Extent children;     // nodes and bytes summed, height the maximum
  // Where the collection began; used for its error marks, its anchor and its layout entry.
  YamlMark start;
  // Built only once a mapping holds kLinearKeyScan entries; maps a key's hash to its entry index,
  // a multimap because distinct keys can share a hash.
  std::unique_ptr<std::unordered_multimap<std::uint64_t, std::size_t>> key_index;
};

// A stored anchor's value with its extent, so an alias can check depth and charge its copy without
// measuring the value again.
struct YamlTreeBuilder::Anchored {
  YamlValue value;
  Extent extent;
};

YamlTreeBuilder::YamlTreeBuilder(std::string_view text, const YamlPositions& positions,
                                 YamlLayout* layout)
    : positions_(positions),
      layout_(layout),
      aliases_possible_(text.find('*') != std::string_view::npos) {
  frames_.reserve(8);
}

YamlTreeBuilder::~YamlTreeBuilder() = default;

bool YamlTreeBuilder::on_event(const YamlEvent& event) {
  switch (event.type) {
    case YamlEvent::Type::DocumentStart:
      // The second DocumentStart fails, so every later step sees documents_ of at most 1.
      if (++documents_ > 1)
        return fail("expected a single YAML document but found another", event.start);
      return true;
    case YamlEvent::Type::Scalar: return on_scalar(event);
    case YamlEvent::Type::Alias: return on_alias(event);
    case YamlEvent::Type::SequenceStart: return on_collection_start(event, false);
    case YamlEvent::Type::MappingStart: return on_collection_start(event, true);
    case YamlEvent::Type::CollectionEnd: return on_collection_end(event);
  }
  // Event types not handled above are accepted without effect.
  return true;
}

bool YamlTreeBuilder::on_scalar(const YamlEvent& event) {
  const std::string_view tag = event.tag;
  const std::string_view text = event.text;
  const TagClass tag_class = classify_tag(tag);
  YamlValue value;
  std::optional<YamlValue> converted;
  switch (tag_class) {
    case TagClass::None:
      value = untagged_scalar(text, event.style == YamlEvent::Style::Plain);
      break;
    case TagClass::NonSpecific:
    // "!" and !!str keep the text as a string even when it is plain, so "! 12" stays the string
    // 12.
    case TagClass::Str: value = YamlValue::string(std::string(text)); break;
    case TagClass::Int:
      converted = parse_core_int(text);
      // An integer that fails to parse only for being out of range gets its own message; any other
      // failure falls through to the generic message below.
      if (!converted && is_out_of_range_core_int(text))
        return fail("integer `" + shortened(text) + "` is out of range for !!int", event.start);
      break;
    case TagClass::Float: converted = parse_core_float(text); break;
    case TagClass::Bool: converted = parse_core_bool(text); break;
    case TagClass::Null: converted = parse_core_null(text); break;
    case TagClass::Seq:
    case TagClass::Map:
      return fail("tag " + tag_display(tag) + " cannot be applied to a scalar", event.start);
    case TagClass::Other:
      // The inner value is resolved as an untagged scalar would be, so a plain 12 under tag "!x"
      // holds what the untagged 12 resolves to.
      value = YamlValue::tagged(std::string(tag),
                                untagged_scalar(text, event.style == YamlEvent::Style::Plain));
      break;
  }
  if (tag_class == TagClass::Int || tag_class == TagClass::Float || tag_class == TagClass::Bool ||
      tag_class == TagClass::Null) {
    if (!converted)
      return fail("invalid value `" + shortened(text) + "` for " + tag_display(tag), event.start);
    value = std::move(*converted);
  }
  // One node of height 0; bytes count the text and the full tag, e.g. "!!int 42" gives 2 + 21 =
  // 23.
  Extent extent{1, text.size() + tag.size(), 0};
  if (!event.anchor.empty() && !remember_anchor(event.anchor, value, extent, event.start))
    return false;
  last_end_ = event.end.offset;
  // A plain, untagged, unanchored empty scalar is what a key with nothing after its ':' yields;
  // the layout marks such a value empty.
  const bool empty =
      text.empty() && tag.empty() && event.anchor.empty() && event.style == YamlEvent::Style::Plain;
  const bool block =
      event.style == YamlEvent::Style::Literal || event.style == YamlEvent::Style::Folded;
  // Must run before deliver: note_root_node reads pending_key to tell a key from its value, and
  // deliver changes it.
  note_root_node(event.start.offset, block, empty);
  if (layout_ && frames_.empty() && !empty) layout_->root = YamlLayout::Root::Other;
  return deliver(std::move(value), extent, event.start);
}

bool YamlTreeBuilder::on_alias(const YamlEvent& event) {
  const std::string_view name = event.text;
  const Anchored* anchored = nullptr;
  // anchors_ stays null until an anchor is stored, so an alias in a text without stored anchors is
  // undefined.
  if (anchors_) {
    auto found = anchors_->find(name);
    if (found != anchors_->end()) anchored = &found->second;
  }
  if (anchored == nullptr)
    return fail("found undefined alias `" + shortened(name) + "`", event.start);
  // The copy would sit under every open frame, e.g. 3 open frames and an anchored value of height
  // 2 give 5, refused when above kYamlMaxDepth.
  if (frames_.size() + anchored->extent.height > kYamlMaxDepth)
    return fail("nesting deeper than " + std::to_string(kYamlMaxDepth) + " levels", event.start);
  // Each alias charges the anchor's whole extent again, so many aliases of one large anchor reach
  // the copy limits.
  if (!charge_copy(anchored->extent, event.start)) return false;
  last_end_ = event.end.offset;
  note_root_node(event.start.offset, false, false);
  // The stored value is copied; the anchor map keeps its own.
  return deliver(YamlValue(anchored->value), anchored->extent, event.start);
}

bool YamlTreeBuilder::on_collection_start(const YamlEvent& event, bool is_mapping) {
  // Checked before pushing, so the stack never holds more than kYamlMaxDepth frames.
  if (frames_.size() >= kYamlMaxDepth)
    return fail("nesting deeper than " + std::to_string(kYamlMaxDepth) + " levels", event.start);
  Frame frame;
  frame.is_mapping = is_mapping;
  frame.flow = event.flow;
  frame.start = event.start;
  // Only the outermost collection of the first document sets the root kind.
  if (layout_ && frames_.empty() && documents_ <= 1) {
    layout_->root = !is_mapping  ? YamlLayout::Root::Other
                    : event.flow ? YamlLayout::Root::FlowMapping
                                 : YamlLayout::Root::BlockMapping;
  }
  // One allocation covers typical frontmatter mappings and link lists.
  if (is_mapping)
    frame.entries.reserve(8);
  else
    frame.items.reserve(4);
  const TagClass tag_class = classify_tag(event.tag);
  // !!map on a mapping and !!seq on a sequence are accepted and dropped, as are "!" and no tag;
  // frame.tag stays empty for them.
  const bool fitting_standard_tag =
      (tag_class == TagClass::Map && is_mapping) || (tag_class == TagClass::Seq && !is_mapping);
  if (tag_class == TagClass::Other) {
    frame.tag = std::string(event.tag);
  } else if (tag_class != TagClass::None && tag_class != TagClass::NonSpecific &&
             !fitting_standard_tag) {
    // Any other standard tag, e.g. !!str on a sequence, refuses the document.
    return fail("tag " + tag_display(event.tag) + " cannot be applied to a " +
                    (is_mapping ? "mapping" : "sequence"),
                event.start);
  }
  // The anchor is stored only when the collection ends, so an alias inside it finds no value under
  // that name, or an earlier value of the same name.
  frame.anchor = std::string(event.anchor);
  frames_.push_back(std::move(frame));
  return true;
}

bool YamlTreeBuilder::on_collection_end(const YamlEvent& event) {
  // Requires an open frame: the reader must pair each end event with a start.
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  // A block collection ends where its last node ends (its end event is only
  // found at the next token, past comments and blank lines).
  if (frame.flow) last_end_ = event.end.offset;
  // For a top-level flow collection this records where its closing bracket begins.
  if (layout_ && frames_.empty() && frame.flow) layout_->flow_end = event.start.offset;
  YamlValue value = frame.is_mapping ? YamlValue::mapping(std::move(frame.entries))
                                     : YamlValue::sequence(std::move(frame.items));
  // For example [a, [b]]: the inner sequence has 2 nodes and height 1, so the outer has 1 + 1 + 2
  // = 4 nodes and height 2.
  Extent extent{frame.children.nodes + 1, frame.children.bytes + frame.tag.size(),
                frame.children.height + 1};
  // The tag wraps the value after its extent was taken; the tag's bytes are already counted there.
  if (!frame.tag.empty()) value = YamlValue::tagged(std::move(frame.tag), std::move(value));
  if (!frame.anchor.empty() && !remember_anchor(frame.anchor, value, extent, frame.start))
    return false;
  // A block collection with no children is not marked as a block value.
  note_root_node(frame.start.offset, !frame.flow && frame.children.nodes > 0, false);
  return deliver(std::move(value), extent, frame.start);
}

// Records a node delivered into the top-level mapping: a key opens an entry,
// a value completes it.
void YamlTreeBuilder::note_root_node(std::size_t start, bool block, bool empty) {
  // Only nodes whose parent is the top-level mapping count. A nested collection is seen here after
  // its own frame was popped, when the mapping is again the only frame.
  if (!layout_ || frames_.size() != 1 || !frames_.front().is_mapping) return;
  if (!frames_.front().pending_key) {
    // A key opens an entry holding only the key's start; the value fields are filled when its
    // value arrives.
    layout_->entries.push_back({start, 0, 0, false, false});
    return;
  }
  YamlEntrySpan& entry = layout_->entries.back();
  entry.value_start = start;
  // The max keeps the end from lying before the start; a block collection's end is the end of its
  // last node, as its end event does not move last_end_.
  entry.value_end = std::max(last_end_, start);
  entry.value_is_block = block;
  entry.value_is_empty = empty;
}

// Keeps a copy of an anchored value for later aliases. Skipped when the text
// holds no '*' at all, so that anchors cost nothing in alias-free documents.
bool YamlTreeBuilder::remember_anchor(std::string_view name, const YamlValue& value,
                                      const Extent& extent, YamlMark mark) {
  if (!aliases_possible_) return true;
  // Storing the anchor counts as a copy against the same limits as alias expansions.
  if (!charge_copy(extent, mark)) return false;
  if (!anchors_) anchors_ = std::make_unique<TextMap<Anchored>>();
  // Reusing an anchor name replaces the earlier value, so later aliases get the newest one.
  anchors_->insert_or_assign(std::string(name), Anchored{value, extent});
  return true;
}

bool YamlTreeBuilder::charge_copy(const Extent& extent, YamlMark mark) {
  // The totals cover the whole stream and are never reset.
  copied_nodes_ += extent.nodes;
  copied_bytes_ += extent.bytes;
  if (copied_nodes_ > kYamlMaxCopiedNodes)
    return fail(
        "anchors and aliases expand to more than " + std::to_string(kYamlMaxCopiedNodes) + " nodes",
        mark);
  if (copied_bytes_ > kYamlMaxCopiedBytes)
    return fail(
        "anchors and aliases expand to more than " + std::to_string(kYamlMaxCopiedBytes) + " bytes",
        mark);
  return true;
}

// Hands a finished value to the collection being built, or makes it the root.
bool YamlTreeBuilder::deliver(YamlValue value, const Extent& extent, YamlMark mark) {
  if (frames_.empty()) {
    root_ = std::move(value);
    return true;
  }
  Frame& top = frames_.back();
  // The parent's totals grow as children arrive, so on_collection_end has the collection's extent
  // without walking it.
  top.children.nodes += extent.nodes;
  top.children.bytes += extent.bytes;
  top.children.height = std::max(top.children.height, extent.height);
  if (!top.is_mapping) {
    top.items.push_back(std::move(value));
    return true;
  }
  // Nodes in a mapping alternate: with no pending key the node is a key, otherwise it is that
  // key's value.
  if (!top.pending_key) {
    // Duplicates are caught when the key arrives, before its value is read.
    if (!check_new_key(top, value, mark)) return false;
    top.pending_key = std::move(value);
    return true;
  }
  top.entries.emplace_back(std::move(*top.pending_key), std::move(value));
  top.pending_key.reset();
  return true;
}

bool YamlTreeBuilder::check_new_key(Frame& frame, const YamlValue& key, YamlMark mark) {
  // The key's entry will take this index: deliver appends the entry only after its value arrives.
  const std::size_t index = frame.entries.size();
  // Below kLinearKeyScan entries each key is compared with every earlier one.
  if (index < kLinearKeyScan) {
    for (const auto& entry : frame.entries)
      if (entry.first == key) return fail_duplicate(key, mark);
    return true;
  }
  // When the mapping reaches kLinearKeyScan entries, every existing key is indexed once; from then
  // on each new key is added as it is checked.
  if (!frame.key_index) {
    frame.key_index = std::make_unique<std::unordered_multimap<std::uint64_t, std::size_t>>();
    for (std::size_t k = 0; k < index; ++k)
      frame.key_index->emplace(key_hash(frame.entries[k].first), k);
  }
  const std::uint64_t hash = key_hash(key);
  // Equal hashes are only candidates; operator== decides, so a hash collision never passes for a
  // duplicate.
  auto [first, last] = frame.key_index->equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (frame.entries[it->second].first == key) return fail_duplicate(key, mark);
  frame.key_index->emplace(hash, index);
  return true;
}

bool YamlTreeBuilder::fail_duplicate(const YamlValue& key, YamlMark mark) {
  std::string name =
      key.is_string() ? "`" + shortened(key.as_string()) + "`" : describe_yaml_value(key);
  return fail("duplicate mapping key " + name, mark);
}

bool YamlTreeBuilder::fail(std::string text, YamlMark mark) {
  // The message gets the mark's position appended and replaces any earlier error.
  error_ = std::move(text) + positions_.position(mark);
  return false;
}

std::string YamlTreeBuilder::shortened(std::string_view text) {
  constexpr std::size_t kLimit = 64;
  if (text.size() <= kLimit) return std::string(text);
  std::size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

}  // namespace lorewood
