// Which of several files a shared name names, seen from the linking note.
//
//   // from notes/daily/today.md, "plan" names notes/plan.md (one folder away)
//   // rather than archive/2020/plan.md (four folders away)
//   prefer_path("notes/daily/today.md", "notes/plan.md", "archive/2020/plan.md")  // true
//
// The rule, the same in every mode and every process: the file nearest to the
// linking note by folder distance (folders up from the note's folder to the
// first folder the two paths share, plus folders down from there), then the
// shorter path, then the path that is first in byte order. Paths are relative
// to the graph root; "." components and repeated "/" do not count.
#pragma once

#include <cstddef>
#include <string_view>

namespace lorewood {

// Folders between the folder of `from` and the folder of `to`.
std::size_t folder_distance(std::string_view from, std::string_view to);

// True when `a` is preferred to `b` as the target of a link from `from`.
bool prefer_path(std::string_view from, std::string_view a, std::string_view b);

}  // namespace lorewood
