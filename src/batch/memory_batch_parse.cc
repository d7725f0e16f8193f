/*
 * Converts a list of key/value records into batch operations, stopping at the first bad record.
 * parse_memory_batch passes each record and its position to parse_record, which dispatches on the
 * "op" text and reads that operation's keys through a RecordReader. The reader never stops early:
 * a missing key or a value of the wrong form is kept as the record's problem and an empty value is
 * returned, so the operation can still be built. finish then returns either that problem or the
 * operation.
 */
#include "batch/memory_batch_parse.h"

#include <cstdlib>
#include <optional>

#include "memory/memory_kind.h"
#include "memory/memory_node.h"

namespace lorewood {
namespace {

using Reason = MemoryBatchParseError::Reason;
using ParseResult = std::expected<MemoryBatchOperation, MemoryBatchParseError>;

// The value of the first pair with `key`, or nullptr.
const MemoryBatchValue* find_value(const MemoryBatchRecord& record, std::string_view key) {
  // Pairs are scanned in order, so with duplicate keys the first pair wins.
  for (const auto& [k, v] : record)
    if (k == key) return &v;
  return nullptr;
}

// A decimal number written as text ("0.8"), whole text only.
std::optional<double> number_from_text(const std::string& text) {
  // strtod on "" converts nothing and leaves end at the start, which equals c_str() + 0, so
  // without this check "" would parse as 0.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Any trailing text rejects the whole value: for "0.8x", strtod stops at 'x', one short of the
  // end.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// Looks up the keys of one record in order; the first problem is reported.
class RecordReader {
 public:
  RecordReader(const MemoryBatchRecord& record, std::size_t position, std::string_view op)
      : record_(record), position_(position), op_(op) {}

  // Copies out the text of `key`, or remembers it as missing (first only).
  std::string require(std::string_view key) {
    if (const MemoryBatchValue* value = find_value(record_, key)) return text_of(key, *value);
    // The empty string returned stands in for the value until finish discards the operation.
    note(Reason::MissingKey, key, {});
    return {};
  }

  std::optional<std::string> optional(std::string_view key) {
    if (const MemoryBatchValue* value = find_value(record_, key)) return text_of(key, *value);
    return std::nullopt;
  }

  std::vector<std::string> optional_list(std::string_view key) {
    const MemoryBatchValue* value = find_value(record_, key);
    if (value == nullptr) return {};
    // A single text value is refused, not wrapped into a one-element list.
    if (const auto* list = std::get_if<std::vector<std::string>>(value)) return *list;
    note(Reason::InvalidValue, key, "a list of text");
    return {};
  }

  std::optional<double> optional_number(std::string_view key) {
    const MemoryBatchValue* value = find_value(record_, key);
    if (value == nullptr) return std::nullopt;
    // A number may come as a double or as text: "0.9" parses to 0.9, while "high" notes
    // InvalidValue with detail "a number".
    if (const auto* number = std::get_if<double>(value)) return *number;
    if (const auto* text = std::get_if<std::string>(value)) {
      if (auto parsed = number_from_text(*text)) return parsed;
    }
    note(Reason::InvalidValue, key, "a number");
    return std::nullopt;
  }

  bool has(std::string_view key) const { return find_value(record_, key) != nullptr; }

  // Remembers the first problem of the record.
  void note(Reason reason, std::string_view key, std::string detail) {
    // Only the first note is kept, so the order of lookups decides the reported key: an update
    // missing both "id" and "body" reports "id".
    if (!problem_)
      problem_ = MemoryBatchParseError{reason, position_, std::string(op_), std::string(key),
                                       std::move(detail)};
  }

  ParseResult finish(MemoryBatchOperation op) const {
    // The problem is copied out because finish is const.
    if (problem_) return std::unexpected(*problem_);
    return op;
  }

 private:
  std::string text_of(std::string_view key, const MemoryBatchValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    note(Reason::InvalidValue, key, "text");
    return {};
  }

  const MemoryBatchRecord& record_;
  std::size_t position_;
  std::string_view op_;
  std::optional<MemoryBatchParseError> problem_;
};

// The memory context of a create record, read as create_memory_node reads its
// arguments.
MemoryContext read_context(RecordReader& reader) {
  MemoryContext context;
  context.project = reader.optional("project");
  context.source_task = reader.optional("source_task");
  context.source_session = reader.optional("source_session");
  context.source_tool = reader.optional("source_tool");
  context.extraction_method = reader.optional("extraction_method");
  context.confidence = reader.optional_number("confidence");
  context.valid_from = reader.optional("valid_from");
  context.valid_until = reader.optional("valid_until");
  context.supersedes = reader.optional("supersedes");
  context.canonical_id = reader.optional("canonical_id");
  return context;
}

// A create record: the node create_memory_node would build; "type" instead of
// "kind" gives a node of that free type with the same fields.
ParseResult parse_create(RecordReader& reader) {
  std::string id = reader.require("id");
  const bool has_kind = reader.has("kind"), has_type = reader.has("type");
  if (!has_kind && !has_type) reader.note(Reason::MissingKindOrType, "kind", {});
  if (has_kind && has_type) reader.note(Reason::BothKindAndType, "kind", {});
  // With neither key present this reads "type", gets nullopt and leaves type_name empty; the
  // missing-key note is already recorded.
  std::string type_name = reader.optional(has_kind ? "kind" : "type").value_or("");
  std::optional<MemoryKind> kind = memory_kind_from_name(type_name);
  // A "type" name is accepted whether or not it is a memory kind; only a "kind" that is not one is
  // refused, with the name as detail.
  if (has_kind && !has_type && !kind) reader.note(Reason::UnsupportedKind, "kind", type_name);
  std::string body = reader.optional("body").value_or("");
  std::vector<std::string> links = reader.optional_list("links");
  const MemoryContext context = read_context(reader);
  // An unrecognised type name falls back to the Preference kind here, while node_type below still
  // carries the given name.
  Node node = new_memory_node_with_context(std::move(id), kind.value_or(MemoryKind::Preference),
                                           std::move(body), std::move(links), context);
  // The given name, from either key, replaces whatever node_type the constructor set.
  node.metadata.node_type = std::move(type_name);
  return reader.finish(memory_batch::Create{std::move(node)});
}

ParseResult parse_record(const MemoryBatchRecord& record, std::size_t position) {
  const MemoryBatchValue* op_value = find_value(record, "op");
  // A non-text op, such as a number, leaves op empty, so no branch matches and it is reported as
  // unknown, not missing.
  const std::string* op_text = op_value ? std::get_if<std::string>(op_value) : nullptr;
  const std::string_view op = op_text ? std::string_view(*op_text) : std::string_view();
  RecordReader reader(record, position, op);
  if (op == "update") {
    std::string id = reader.require("id");
    std::string body = reader.require("body");
    return reader.finish(memory_batch::Update{std::move(id), std::move(body)});
  }
  if (op == "suppress") {
    std::string id = reader.require("id");
    return reader.finish(memory_batch::Suppress{std::move(id), reader.optional("reason")});
  }
  if (op == "unsuppress") return reader.finish(memory_batch::Unsuppress{reader.require("id")});
  if (op == "merge") {
    std::string target = reader.require("target_id");
    std::string source = reader.require("source_id");
    return reader.finish(memory_batch::Merge{std::move(target), std::move(source)});
  }
  if (op == "create") return parse_create(reader);
  if (op == "delete") return reader.finish(memory_batch::Delete{reader.require("id")});
  // MissingOperation only when the "op" key is absent; an empty, unknown or non-text op is
  // UnknownOperation.
  const Reason reason = op_value == nullptr ? Reason::MissingOperation : Reason::UnknownOperation;
  return std::unexpected(MemoryBatchParseError{reason, position, std::string(op), {}, {}});
}

}  // namespace

std::expected<std::vector<MemoryBatchOperation>, MemoryBatchParseError> parse_memory_batch(
    std::span<const MemoryBatchRecord> records) {
  std::vector<MemoryBatchOperation> operations;
  operations.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Positions are zero-based indices into the records span.
    ParseResult op = parse_record(records[i], i);
    // The operations parsed so far are dropped; only the first bad record's error is returned.
    if (!op) return std::unexpected(std::move(op.error()));
    operations.push_back(std::move(*op));
  }
  return operations;
}

}  // namespace lorewood
