// A tree of directories found by a walk, and a cursor that opens any of them.
//
//   std::vector<TreeDirectory> dirs = {TreeDirectory::root()};
//   DirectoryCursor cursor(root, dirs);
//   IoResult<const Directory*> dir = cursor.at(k);    // dirs[k], opened below the root
//   (*dir)->read_file(name, kNodeFileLimit, Links::Follow);
//
// The cursor holds the directories on its way from the root down to where it
// stands and moves between them by name (never through a link) and by "..",
// checking each directory against the identity the walk recorded: a directory
// replaced or moved since fails with ESTALE instead of leading elsewhere. It
// keeps at most kMaxOpen descriptors whatever the depth, reopening a parent
// through ".." when it climbs past them, so a tree of any depth is reached
// without a path longer than one component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"

namespace lorewood::platform {

struct TreeDirectory {
  std::uint32_t parent = 0;  // index of the parent directory; the root's is 0 (itself)
  std::string name;          // its name in the parent ("" for the root)
  FileIdentity identity;     // what the walk found there
  std::string relative;      // its path relative to the root ("" for the root)
};

class DirectoryCursor {
 public:
  static constexpr std::size_t kMaxOpen = 16;

  // `root` is dirs[0]; both must outlive the cursor (dirs may grow meanwhile).
  DirectoryCursor(const Directory& root, const std::vector<TreeDirectory>& dirs)
      : root_(root), dirs_(dirs) {}

  // Stands at dirs[index] and returns it; the pointer is valid until the next
  // move of the cursor.
  IoResult<const Directory*> at(std::uint32_t index);

  // Steps into dirs[index], which the caller opened from the directory the
  // cursor stands at (its parent). Returns it as `at` does.
  const Directory* enter(std::uint32_t index, Directory opened);

 private:
  struct Level {
    std::uint32_t index;
    std::optional<Directory> dir;  // closed beyond kMaxOpen levels
  };

  const Directory& current() const { return path_.empty() ? root_ : *path_.back().dir; }
  // Goes up one level, reopening the new current directory through ".." when
  // its descriptor was closed.
  IoResult<void> climb();
  IoResult<void> descend(std::uint32_t index);
  void push(std::uint32_t index, Directory dir);

  const Directory& root_;
  const std::vector<TreeDirectory>& dirs_;
  std::vector<Level> path_;  // from a child of the root down to where the cursor stands
};

}  // namespace lorewood::platform
