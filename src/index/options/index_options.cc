/*
 * Turns the option enums into their names and back, builds the message for an unknown value,
 * supplies the vault preset, and checks the parts of IndexOptions that the types cannot. Each enum
 * has one small constexpr table of value and name pairs. from_name, name_of and choices all walk
 * that same table, so a pair added to a table is accepted, printed and listed in messages at once.
 * Lookups compare exactly, so "Auto" or " auto" gives nullopt.
 */
#include "index/index_options.h"

#include <array>
#include <utility>

#include "index/options/path_glob.h"
#include "platform/unicode_text.h"

namespace lorewood {
namespace {

template <typename T, std::size_t N>
using Names = std::array<std::pair<T, std::string_view>, N>;

// The order of each table is the order in which choices lists its names in messages.
constexpr Names<IdSource, 2> kIdSources{
    {{IdSource::Auto, "auto"}, {IdSource::Frontmatter, "frontmatter"}}};
constexpr Names<InvalidFiles, 2> kInvalidFiles{
    {{InvalidFiles::Fail, "fail"}, {InvalidFiles::Skip, "skip"}}};
constexpr Names<LinkStyle, 2> kLinkStyles{
    {{LinkStyle::Obsidian, "obsidian"}, {LinkStyle::Strict, "strict"}}};

template <typename T, std::size_t N>
std::optional<T> from_name(const Names<T, N>& names, std::string_view name) {
  for (const auto& [value, text] : names)
    if (text == name) return value;
  return std::nullopt;
}

template <typename T, std::size_t N>
std::string_view name_of(const Names<T, N>& names, T value) {
  for (const auto& [candidate, text] : names)
    if (candidate == value) return text;
  // A value that is missing from the table gives an empty view.
  return {};
}

template <typename T, std::size_t N>
std::string choices(const Names<T, N>& names) {
  std::string text;
  for (std::size_t k = 0; k < N; ++k) {
    // Nothing goes before the first name, " or " before the last one and ", " between the others:
    // kIdSources gives 'auto' or 'frontmatter', and three names a, b, c would give 'a', 'b' or
    // 'c'.
    if (k != 0) text += k + 1 == N ? " or " : ", ";
    text += "'" + std::string(names[k].second) + "'";
  }
  return text;
}

}  // namespace

// language and snapshot keep their defaults, and exclude stays empty.
IndexOptions IndexOptions::vault() {
  IndexOptions options;
  options.ids = IdSource::Auto;
  options.default_type = "note";
  options.on_invalid = InvalidFiles::Skip;
  options.links = LinkStyle::Obsidian;
  options.exclude_hidden = true;
  return options;
}

std::optional<IdSource> id_source_from_name(std::string_view name) {
  return from_name(kIdSources, name);
}
std::optional<InvalidFiles> invalid_files_from_name(std::string_view name) {
  return from_name(kInvalidFiles, name);
}
std::optional<LinkStyle> link_style_from_name(std::string_view name) {
  return from_name(kLinkStyles, name);
}
std::string_view id_source_name(IdSource value) { return name_of(kIdSources, value); }
std::string_view invalid_files_name(InvalidFiles value) { return name_of(kInvalidFiles, value); }
std::string_view link_style_name(LinkStyle value) { return name_of(kLinkStyles, value); }

std::string unknown_option_value(std::string_view option, std::string_view got) {
  std::string expected;
  // Only these three option names pick a list of choices; for example ("links", "wiki") gives:
  // links must be 'obsidian' or 'strict', got "wiki".
  if (option == "ids") expected = choices(kIdSources);
  if (option == "on_invalid") expected = choices(kInvalidFiles);
  if (option == "links") expected = choices(kLinkStyles);
  return std::string(option) + " must be " + expected + ", got \"" + std::string(got) + "\"";
}

std::expected<void, std::string> validate_index_options(const IndexOptions& options) {
  // An empty or whitespace-only default type fails; an absent one passes, since then every file
  // must give its own type.
  if (options.default_type && !has_non_whitespace(*options.default_type))
    return std::unexpected(std::string("default_type must not be blank"));
  // Patterns are checked in order and only the first invalid one is reported; check_glob_pattern
  // returns an empty string for a valid pattern.
  for (const std::string& pattern : options.exclude) {
    if (std::string problem = check_glob_pattern(pattern); !problem.empty())
      return std::unexpected("exclude pattern '" + pattern + "' is not valid: " + problem);
  }
  return {};
}

}  // namespace lorewood
