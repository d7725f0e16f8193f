// FileStamp: what an index remembers of the file an entry was read from, to
// tell later, from a stat alone, whether the file may have changed since.
//
//   platform::FileInfo opened;                       // fstat before the read
//   auto text = dir.read_file(name, limit, Links::Follow, &opened);
//   entry.file = FileStamp::of(opened, read_started_ns);
//   ...
//   if (!entry.file.unchanged(dir.stat(name, Links::Follow).value())) ... // read it again
//
// A stamp is the size, the modification and status change times in
// nanoseconds and the file's identity (device, inode): an edit, a replacement
// by rename, a touch or a change of permissions all change one of them.
// File-system clocks tick coarsely, so a write in the same tick as the read
// could leave every field as it was: a file changed less than kSettleWindowNs
// before the read began is not trusted (its stamp is unsettled) and is read
// again by the next refresh. An entry built without a read of its own (a
// mutation, update_file) has an unsettled stamp too.
#pragma once

#include <cstdint>

#include "platform/file_info.h"

namespace lorewood {

// Wider than the coarse clock tick of the usual file systems (1 to 10 ms).
inline constexpr std::int64_t kSettleWindowNs = 100'000'000;

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  platform::FileIdentity identity;
  bool settled = false;

  // The stamp of a file that `info` describes, read by a pass that began at
  // `read_started_ns` (realtime clock, nanoseconds since the epoch).
  static FileStamp of(const platform::FileInfo& info, std::int64_t read_started_ns) {
    FileStamp stamp{info.size, info.modified_ns, info.changed_ns, info.identity, false};
    const std::int64_t newest =
        info.modified_ns > info.changed_ns ? info.modified_ns : info.changed_ns;
    stamp.settled = newest < read_started_ns - kSettleWindowNs;
    return stamp;
  }

  // Whether the file `info` describes is, as far as a stat can tell, the one
  // read: false for an unsettled stamp.
  bool unchanged(const platform::FileInfo& info) const {
    return settled && info.size == size && info.modified_ns == modified_ns &&
           info.changed_ns == changed_ns && info.identity == identity;
  }

  bool operator==(const FileStamp&) const = default;
};

// The realtime clock in nanoseconds since the epoch (the clock of file times).
std::int64_t realtime_now_ns();

}  // namespace lorewood
