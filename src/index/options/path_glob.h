// PathGlob: the exclude patterns of an index, matched against paths relative
// to the graph root ("/"-separated, no leading "./").
//
//   PathGlob glob("templates");            // a name: any file or folder so named
//   glob.matches("notes/templates", true); // true
//   PathGlob("docs/*.md").matches("docs/a.md", false);        // from the root
//   PathGlob("**/drafts/").matches("x/y/drafts", true);       // folders only
//
// Rules, as in the ignore files of version control tools:
// - a pattern without "/" (a trailing one aside) matches the name of a file or
//   folder at any depth; a pattern with "/" matches the whole relative path,
//   a leading "/" being optional;
// - "*" matches any run of characters within one name, "?" one character,
//   "[abc]", "[a-z]" and "[!a-z]" one character of (or not of) a class, "**"
//   as a whole path part any number of folders (none included);
// - a trailing "/" matches folders only;
// - matching is byte for byte and case-sensitive, as the file system is.
// A folder that matches is not entered, so nothing below it is indexed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorewood {

class PathGlob {
 public:
  // `pattern` must be valid (check_glob_pattern); an invalid one matches nothing.
  explicit PathGlob(std::string_view pattern);

  // Whether the relative path (of a folder when `is_folder`) matches.
  bool matches(std::string_view relative_path, bool is_folder) const;

 private:
  std::vector<std::string> parts_;  // the pattern split at "/"
  bool anchored_ = false;           // matched from the root, not by name
  bool folders_only_ = false;
  bool valid_ = true;
};

// Empty when `pattern` is a valid glob, else what is wrong with it ("empty
// pattern", "unclosed '[' in ...").
std::string check_glob_pattern(std::string_view pattern);

}  // namespace lorewood
