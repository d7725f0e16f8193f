// Runs run_part(0) .. run_part(parts - 1), each part on its own thread (part 0
// on the calling thread), and returns when all are done. A part whose thread
// cannot start runs on the calling thread; a failure in a part (out of memory)
// reaches the caller after every part has finished.
#pragma once

#include <cstddef>
#include <functional>

namespace lorewood {

void run_parts(std::size_t parts, const std::function<void(std::size_t)>& run_part);

}  // namespace lorewood
