// Fault injection for the file-system seam and the thread helper.
//
//   platform::set_fault_injector([](platform::FsOp op, const std::filesystem::path& path) {
//     return op == platform::FsOp::Rename && path.filename() == "a.md" ? EIO : 0;
//   });
//   ...                                   // the rename onto a.md fails with EIO
//   platform::set_fault_injector({});     // back to the real file system
//
// Every operation of the seam consults the injector before it touches the
// disk, with the path it is about to use (the display path: for an operation
// relative to an open directory, that directory's path joined with the name).
// A test can thus fail, or stop the process at, any single step of a write,
// a scan or a recovery. The injector may also throw (to simulate running out
// of memory in the middle of an operation); the seam lets that propagate.
#pragma once

#include <filesystem>
#include <functional>

namespace lorewood::platform {

// The operations a fault injector can make fail.
enum class FsOp {
  Write,      // writing bytes to an open file
  Sync,       // fsync of a file or a directory
  Rename,     // rename(2) of a file into place
  Remove,     // removal of a file (or of a whole tree, before it starts)
  CreateDir,  // creation of a directory
  Read,       // reading bytes from an open file
  Open,       // opening a file or directory, creating files included
  Stat,       // examining an entry (stat, lstat, fstatat)
  List,       // listing the entries of a directory
  RemoveDir,  // removal of one (empty) directory
};

// Called before each operation; returning a nonzero errno makes the operation
// fail with that error. An empty function (the default) injects nothing.
using FaultInjector = std::function<int(FsOp op, const std::filesystem::path& path)>;
void set_fault_injector(FaultInjector injector);

// Consults the fault injector; returns its errno (0 when nothing is injected).
int injected_fault(FsOp op, const std::filesystem::path& path);

// Called before a thread is started by the thread helper (parallel.h);
// returning true makes the start fail as if the system refused the thread.
using ThreadStartInjector = std::function<bool()>;
void set_thread_start_injector(ThreadStartInjector injector);

// Consults the thread start injector (false when none is set).
bool injected_thread_start_failure();

}  // namespace lorewood::platform
