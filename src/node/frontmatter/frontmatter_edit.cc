/*
 * Applies key-level changes to a frontmatter's YAML text by patching only the bytes that must
 * change. edit_frontmatter parses the text and checks that it is a block or flow mapping, or
 * empty, whose entries were all located. plan_changes then folds the changes into a Plan.
 * block_edits or flow_edits turn the Plan into TextEdits over byte ranges of the original text,
 * and apply_edits splices them in. reads_as parses the result again, and it must equal
 * intended_mapping of the original and the Plan.
 */
#include "node/frontmatter/frontmatter_edit.h"

#include <algorithm>
#include <vector>

#include "node/frontmatter/yaml_reader.h"
#include "node/frontmatter/yaml_writer.h"

namespace lorewood {
namespace {

// Replace yaml[begin, end) by `text`.
struct TextEdit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

// What the changes make of the mapping: per original entry, removed or given
// a new value; new entries in order.
struct Plan {
  std::vector<bool> removed;
  std::vector<std::optional<YamlValue>> replaced;
  YamlMapping appended;
};

// Scans linearly and returns the first entry whose key is a string equal to key; non-string keys
// never match.
std::optional<std::size_t> find_key(const YamlMapping& entries, std::string_view key) {
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (entries[k].first.is_string() && entries[k].first.as_string() == key) return k;
  return std::nullopt;
}

// Changes are folded in order, so a later change to the same key overrides an earlier one.
// Removing an existing key sets removed and clears replaced.
Plan plan_changes(const YamlMapping& original, std::span<const FrontmatterChange> changes) {
  Plan plan{std::vector<bool>(original.size(), false),
            std::vector<std::optional<YamlValue>>(original.size()),
            {}};
  for (const FrontmatterChange& change : changes) {
    if (auto index = find_key(original, change.key)) {
      plan.removed[*index] = !change.value;
      plan.replaced[*index] = change.value;
      // Setting a key to the value it already holds plans no edit, so that entry's text stays
      // untouched.
      if (change.value && *change.value == original[*index].second) plan.replaced[*index].reset();
      continue;
    }
    // Keys absent from the original go to appended. A later set overwrites the pending value in
    // its position, and a later removal drops it, so setting then removing x appends nothing.
    // Removing a key found nowhere does nothing.
    auto added = find_key(plan.appended, change.key);
    if (change.value && added) {
      plan.appended[*added].second = *change.value;
    } else if (change.value) {
      plan.appended.emplace_back(YamlValue::string(change.key), *change.value);
    } else if (added) {
      plan.appended.erase(plan.appended.begin() + static_cast<std::ptrdiff_t>(*added));
    }
  }
  return plan;
}

// True when no change alters the mapping; edit_frontmatter then returns the input as it was,
// without the read-back check.
bool plan_is_empty(const Plan& plan) {
  return plan.appended.empty() &&
         std::none_of(plan.removed.begin(), plan.removed.end(), [](bool r) { return r; }) &&
         std::none_of(plan.replaced.begin(), plan.replaced.end(),
                      [](const auto& value) { return value.has_value(); });
}

// The mapping the edited text must read as: original entries in order without removed ones, with
// replaced values swapped in, followed by the appended entries.
YamlMapping intended_mapping(const YamlMapping& original, const Plan& plan) {
  YamlMapping result;
  for (std::size_t k = 0; k < original.size(); ++k) {
    if (plan.removed[k]) continue;
    result.emplace_back(original[k].first,
                        plan.replaced[k] ? *plan.replaced[k] : original[k].second);
  }
  result.insert(result.end(), plan.appended.begin(), plan.appended.end());
  return result;
}

// Offset of the first character of the line holding pos, found by searching back from pos - 1; for
// example, in "a: 1\nb: 2", pos 7 finds the line feed at 4 and gives 5.
std::size_t line_start(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  const std::size_t newline = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

// Just after the line break of the line holding the character before `end`.
std::size_t line_end(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  // When end already follows a line feed, the entry ends its line there; otherwise the range runs
  // through the next line feed, or to the end of the text.
  if (end > 0 && text[end - 1] == '\n') return end;
  const std::size_t newline = text.find('\n', end);
  return newline == std::string_view::npos ? text.size() : newline + 1;
}

// The value written on one line after "key: ", or nullopt when it needs more.
std::optional<std::string> inline_block_value(const YamlValue& value) {
  auto text = write_yaml(value);
  // Accepted only when the writer produced exactly one line ending in a line feed; that feed is
  // dropped so the value fits between the key and any trailing comment.
  if (!text || text->empty() || text->find('\n') != text->size() - 1) return std::nullopt;
  text->pop_back();
  return std::move(*text);
}

std::expected<std::string, std::string> block_entries(YamlMapping entries) {
  return write_yaml(YamlValue::mapping(std::move(entries)));
}

std::expected<std::vector<TextEdit>, std::string> block_edits(std::string_view yaml,
                                                              const YamlDocument& document,
                                                              const YamlMapping& original,
                                                              const Plan& plan) {
  std::vector<TextEdit> edits;
  for (std::size_t k = 0; k < original.size(); ++k) {
    const YamlEntrySpan& span = document.layout.entries[k];
    // The whole-line range of the entry, from the start of its key's line to just past the line
    // break after its value, is used for removal and for full rewrites.
    const std::size_t lines_begin = line_start(yaml, span.key_start);
    const std::size_t lines_end = line_end(yaml, span.value_end);
    if (plan.removed[k]) {
      edits.push_back({lines_begin, lines_end, ""});
      continue;
    }
    if (!plan.replaced[k]) continue;
    // In-place replacement is tried only when the old value is non-empty and not a block, lies on
    // the key's own line, and has spans that fit inside the text.
    const bool one_line_before =
        !span.value_is_block && !span.value_is_empty && span.key_start <= span.value_end &&
        span.value_end <= yaml.size() &&
        yaml.substr(span.key_start, span.value_end - span.key_start).find('\n') ==
            std::string_view::npos;
    if (one_line_before && span.value_start < yaml.size()) {
      // A flow collection stays one: "tags: [a, b]" does not become lines.
      const char first = yaml[span.value_start];
      const bool flow_before = first == '[' || first == '{';
      // An empty result, where the writer failed or needs several lines, falls through to
      // rewriting the entry's whole lines.
      auto text = flow_before ? write_flow_yaml(*plan.replaced[k]).value_or(std::string())
                              : inline_block_value(*plan.replaced[k]).value_or(std::string());
      if (!text.empty()) {
        edits.push_back({span.value_start, span.value_end, std::move(text)});
        continue;
      }
    }
    // As the fallback, the entry is written anew as a one-entry mapping under its original key and
    // replaces its lines, so anything else on those lines, such as a comment, is lost.
    auto entry = block_entries({{original[k].first, *plan.replaced[k]}});
    if (!entry) return std::unexpected(std::move(entry.error()));
    edits.push_back({lines_begin, lines_end, std::move(*entry)});
  }
  if (!plan.appended.empty()) {
    auto added = block_entries(plan.appended);
    if (!added) return std::unexpected(std::move(added.error()));
    // Without a final line feed, the appended entries would join the last line, so one is added
    // first.
    const bool needs_break = !yaml.empty() && yaml.back() != '\n';
    edits.push_back({yaml.size(), yaml.size(), (needs_break ? "\n" : "") + *added});
  }
  return edits;
}

std::expected<std::string, std::string> flow_entries(const YamlMapping& entries) {
  std::string text;
  for (const auto& [key, value] : entries) {
    auto key_text = write_flow_yaml(key);
    auto value_text = write_flow_yaml(value);
    if (!key_text) return key_text;
    if (!value_text) return value_text;
    text += (text.empty() ? "" : ", ") + *key_text + ": " + *value_text;
  }
  return text;
}

std::expected<std::vector<TextEdit>, std::string> flow_edits(const YamlDocument& document,
                                                             const YamlMapping& original,
                                                             const Plan& plan) {
  const std::vector<YamlEntrySpan>& spans = document.layout.entries;
  const std::size_t count = original.size();
  std::vector<TextEdit> edits;
  // Removed entries at the end go with the comma before them; others with
  // the text up to the next key.
  std::size_t tail = count;
  while (tail > 0 && plan.removed[tail - 1]) --tail;
  for (std::size_t k = 0; k < tail; ++k) {
    if (plan.removed[k]) {
      // Removal runs from this key to the next key, taking the separator between them. spans[k +
      // 1] exists because entry tail - 1 is kept and so k < tail - 1.
      edits.push_back({spans[k].key_start, spans[k + 1].key_start, ""});
    } else if (plan.replaced[k]) {
      auto text = write_flow_yaml(*plan.replaced[k]);
      if (!text) return std::unexpected(std::move(text.error()));
      edits.push_back({spans[k].value_start, spans[k].value_end, std::move(*text)});
    }
  }
  auto added = flow_entries(plan.appended);
  if (!added) return std::unexpected(std::move(added.error()));
  // A leading comma is needed only when kept entries come before the new ones.
  const std::string lead = tail > 0 && !added->empty() ? ", " : "";
  if (tail < count) {
    // The removed tail is cut from the end of the last kept value, taking its comma, to the end of
    // the last value, and appended entries take its place; for example, removing b from {a: 1, b:
    // 2} cuts ", b: 2".
    const std::size_t begin = tail > 0 ? spans[tail - 1].value_end : spans[0].key_start;
    edits.push_back({begin, spans[count - 1].value_end, lead + *added});
  } else if (!added->empty()) {
    // With no entries to follow, the insertion point comes from the layout's flow_end rather than
    // from an entry span.
    const std::size_t at = count > 0 ? spans[count - 1].value_end : document.layout.flow_end;
    edits.push_back({at, at, lead + *added});
  }
  return edits;
}

// The text with the edits made; nullopt when they overlap or leave the text
// (the located spans did not fit it).
std::optional<std::string> apply_edits(std::string_view yaml, std::vector<TextEdit> edits) {
  // Sorting by start lets the splice walk the text once; an edit starting before the previous
  // edit's end overlaps, and the check below rejects it.
  std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
  });
  std::string result;
  std::size_t at = 0;
  for (const TextEdit& edit : edits) {
    if (edit.begin < at || edit.end < edit.begin || edit.end > yaml.size()) return std::nullopt;
    result.append(yaml.substr(at, edit.begin - at)).append(edit.text);
    at = edit.end;
  }
  // The text after the last edit is kept as it was.
  result.append(yaml.substr(at));
  return result;
}

bool reads_as(std::string_view text, const YamlMapping& intended) {
  auto document = parse_yaml_document(text);
  if (!document) return false;
  // Text left with no entries reads as null, which counts as the empty mapping when every entry
  // was removed.
  if (intended.empty() && document->value.is_null()) return true;
  return document->value == YamlValue::mapping(intended);
}

}  // namespace

std::expected<std::string, std::string> edit_frontmatter(
    std::string_view yaml, std::span<const FrontmatterChange> changes) {
  auto document = parse_yaml_document(yaml);
  if (!document) return std::unexpected("frontmatter does not read: " + document.error());
  const YamlLayout::Root root = document->layout.root;
  // Empty text that reads as null counts as an empty mapping to append to; a root of any other
  // kind, such as a scalar or a sequence, is refused.
  const bool empty = root == YamlLayout::Root::Empty && document->value.is_null();
  if (!empty && root != YamlLayout::Root::BlockMapping && root != YamlLayout::Root::FlowMapping)
    return std::unexpected(std::string("frontmatter is not a mapping"));
  const YamlMapping original = empty ? YamlMapping{} : document->value.as_mapping();
  // Edits need one located span per entry, indexed alongside the mapping, so a count mismatch
  // refuses rather than editing the wrong bytes.
  if (document->layout.entries.size() != original.size())
    return std::unexpected(std::string("frontmatter entries could not be located"));
  const Plan plan = plan_changes(original, changes);
  // A plan with no effective change returns the input byte for byte.
  if (plan_is_empty(plan)) return std::string(yaml);
  auto edits = root == YamlLayout::Root::FlowMapping ? flow_edits(*document, original, plan)
                                                     : block_edits(yaml, *document, original, plan);
  if (!edits) return std::unexpected(std::move(edits.error()));
  std::optional<std::string> result = apply_edits(yaml, std::move(*edits));
  // The read-back catches edits whose layout assumptions did not hold, so a patched text is
  // returned only when it parses to exactly the intended mapping.
  if (!result || !reads_as(*result, intended_mapping(original, plan)))
    return std::unexpected(std::string("the edited frontmatter would not read back as intended"));
  return std::move(*result);
}

}  // namespace lorewood
