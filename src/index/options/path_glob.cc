/*
 * Matches "/"-separated relative paths against one ignore-style glob pattern. The pattern and path
 * are split into their non-empty parts, and a single part is matched against a single name with
 * "*", "?" and bracket classes. A pattern with "/" in its body, trailing slashes aside, is
 * anchored: its parts must cover the whole path, and "**" can stand for any number of parts. Any
 * other pattern is compared with the last name of the path only. An invalid pattern matches
 * nothing.
 */
#include "index/options/path_glob.h"

namespace lorewood {
namespace {

// Empty parts are dropped, so "/a//b/" gives {"a", "b"}; this is what makes a leading "/"
// optional.
std::vector<std::string_view> split_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    std::string_view part = text.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// Matches the class that starts after "[" at `at`; advances `at` past "]".
bool class_matches(std::string_view pattern, std::size_t& at, char c) {
  bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
  if (negated) ++at;
  bool found = false;
  bool first = true;
  // A "]" right after "[" or "[!" is a member, not the end, as in "[]a]".
  while (at < pattern.size() && (pattern[at] != ']' || first)) {
    first = false;
    char low = pattern[at];
    char high = low;
    // A "-" before "]" is taken literally, so "[a-]" holds 'a' and '-'.
    if (at + 2 < pattern.size() && pattern[at + 1] == '-' && pattern[at + 2] != ']') {
      high = pattern[at + 2];
      at += 2;
    }
    if (low <= c && c <= high) found = true;
    ++at;
  }
  ++at;  // the closing "]"
  return found != negated;
}

// Glob match of one name against one pattern part ("*", "?", classes).
bool name_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // Remembers where to restart the pattern and the name if a later character fails.
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      resume = n;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t next = p + 1;
      bool ok = pattern[p] == '?' || pattern[p] == name[n];
      if (pattern[p] == '[') ok = class_matches(pattern, next, name[n]);
      if (ok) {
        p = next;
        ++n;
        continue;
      }
    }
    // Backtracks so the last "*" swallows one more character: "*.md" against "a.md" fails at 'a',
    // then matches from n = 1.
    if (star == std::string_view::npos) return false;
    p = star;
    n = ++resume;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether pattern parts from `p` match path parts from `n`; "**" spans any
// number of parts.
bool parts_match(const std::vector<std::string>& pattern, std::size_t p,
                 const std::vector<std::string_view>& path, std::size_t n) {
  for (; p < pattern.size(); ++p, ++n) {
    if (pattern[p] == "**") {
      // The skip may reach path.size(), so "**" can match zero parts or take every remaining part.
      for (std::size_t skip = n; skip <= path.size(); ++skip)
        if (parts_match(pattern, p + 1, path, skip)) return true;
      return false;
    }
    if (n >= path.size() || !name_matches(pattern[p], path[n])) return false;
  }
  return n == path.size();
}

}  // namespace

std::string check_glob_pattern(std::string_view pattern) {
  if (split_parts(pattern).empty()) return "empty pattern";
  if (pattern.find('\0') != std::string_view::npos) return "NUL character in pattern";
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '[') continue;
    // The search starts at at + 2 so that a "]" right after "[" is a member, as class_matches
    // treats it; a "/" before the close would split the class across parts.
    std::size_t close = pattern.find(']', at + 2);
    std::size_t slash = pattern.find('/', at);
    if (close == std::string_view::npos || (slash != std::string_view::npos && slash < close))
      return "unclosed '[' in pattern";
    at = close;
  }
  return {};
}

PathGlob::PathGlob(std::string_view pattern) {
  valid_ = check_glob_pattern(pattern).empty();
  folders_only_ = pattern.ends_with('/');
  std::string_view body = pattern;
  while (body.ends_with('/')) body.remove_suffix(1);
  // The trailing slashes are gone, so "drafts/" stays a name pattern, while "/drafts" is anchored.
  anchored_ = body.find('/') != std::string_view::npos;
  for (std::string_view part : split_parts(body)) parts_.emplace_back(part);
}

bool PathGlob::matches(std::string_view relative_path, bool is_folder) const {
  if (!valid_ || (folders_only_ && !is_folder)) return false;
  std::vector<std::string_view> path = split_parts(relative_path);
  if (path.empty()) return false;
  // A valid unanchored pattern has exactly one part.
  if (!anchored_) return name_matches(parts_.front(), path.back());
  return parts_match(parts_, 0, path, 0);
}

}  // namespace lorewood
