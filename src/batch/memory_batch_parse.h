// Parsing memory batch records (mappings of text to values, as the Python
// layer hands them over) into operations.
//
//   std::vector<MemoryBatchRecord> records = {{{"op", "update"}, {"id", "a"}, {"body", "x"}}};
//   auto ops = parse_memory_batch(records);
//   if (!ops) refuse(ops.error().message(quoted_form));
//
// Records of the four editing operations hold text values only. A `create`
// record may also hold a list of text for "links" and a number for
// "confidence":
//
//   {{"op", "create"}, {"id", "pref-1"}, {"kind", "preference"}, {"body", "Dark mode."},
//    {"links", std::vector<std::string>{"ui"}}, {"confidence", 0.9}}
//
// A parse failure is a refusal of the caller's argument, not a LorewoodError:
// the Python layer raises it as ValueError. Its message quotes the offending
// values; the quoting function is passed in by the caller, which owns the one
// quoted-form implementation (it needs the Unicode tables of the binding).
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "batch/memory_batch_operation.h"

namespace lorewood {

// One value of a record: text, a list of text or a number.
using MemoryBatchValue = std::variant<std::string, std::vector<std::string>, double>;

// One record: its (key, value) pairs. Keys are expected to be unique; the first
// pair with a key wins.
using MemoryBatchRecord = std::vector<std::pair<std::string, MemoryBatchValue>>;

// The valid values of `op`, in the order messages list them.
inline constexpr std::string_view kMemoryBatchOperations[] = {"update", "suppress", "unsuppress",
                                                              "merge",  "create",   "delete"};

struct MemoryBatchParseError {
  enum class Reason {
    // `op` names no operation (an explicit "" included).
    UnknownOperation,
    // The record has no `op` key at all.
    MissingOperation,
    // The operation lacks a required key.
    MissingKey,
    // A `create` record has neither "kind" nor "type", or both.
    MissingKindOrType,
    BothKindAndType,
    // A `create` record's "kind" is not one of the memory kinds.
    UnsupportedKind,
    // A value of the wrong form for its key (`key`; `expected` says what fits).
    InvalidValue,
  };

  Reason reason = Reason::UnknownOperation;
  // Position of the bad record in the list.
  std::size_t record = 0;
  // The record's `op` text as given ("" when absent).
  std::string operation;
  // The first required key that is missing, or the key with an invalid value.
  std::string key;
  // UnsupportedKind: the kind as given; InvalidValue: what the key takes.
  std::string detail;

  // The message, every placeholder filled with `quote(value)`:
  // "unknown memory batch operation {}" and "memory batch {} requires {}" as
  // the Python surface has always worded them; a missing `op` adds which key
  // and values are valid; an unsupported kind reads as create_memory_node's
  // "unsupported memory kind: {}" (unquoted).
  template <typename Quote>
  std::string message(Quote&& quote) const {
    const std::string op = quote(operation);
    switch (reason) {
      case Reason::UnknownOperation: return "unknown memory batch operation " + op;
      case Reason::MissingOperation: return missing_operation_message(quote);
      case Reason::MissingKey: return "memory batch " + op + " requires " + quote(key);
      case Reason::MissingKindOrType:
        return "memory batch " + op + " requires " + quote("kind") + " or " + quote("type");
      case Reason::BothKindAndType:
        return "memory batch " + op + " takes " + quote("kind") + " or " + quote("type") +
               ", not both";
      case Reason::UnsupportedKind: return "unsupported memory kind: " + detail;
      case Reason::InvalidValue:
        return "memory batch " + op + " has an invalid " + quote(key) + ": expected " + detail;
    }
    return {};
  }

  bool operator==(const MemoryBatchParseError&) const = default;

 private:
  template <typename Quote>
  std::string missing_operation_message(Quote&& quote) const {
    std::string text = "unknown memory batch operation " + quote(std::string_view()) +
                       ": a record names its operation under the key " + quote("op") + ", one of ";
    for (std::string_view name : kMemoryBatchOperations) {
      if (name != kMemoryBatchOperations[0]) text += ", ";
      text += quote(name);
    }
    return text;
  }
};

// The operations in record order, or the first bad record's refusal. Keys that
// the operation does not read are ignored.
std::expected<std::vector<MemoryBatchOperation>, MemoryBatchParseError> parse_memory_batch(
    std::span<const MemoryBatchRecord> records);

}  // namespace lorewood
