/*
 * Takes the lock that marks a batch live. acquire treats a lock held elsewhere as an error; the
 * recovery paths report it as nullopt instead. The lock file is opened inside an open batch
 * directory, and the lock lasts while the returned BatchLock owns its descriptor.
 */
#include "batch/batch_lock.h"

namespace lorewood {
namespace {

LorewoodError lock_failure(const std::string& text) {
  return LorewoodError::index("failed to lock batch journal: " + text);
}

}  // namespace

Result<BatchLock> BatchLock::acquire(const std::filesystem::path& batch_dir) {
  auto dir = platform::Directory::open(batch_dir);
  if (!dir) return fail(lock_failure(dir.error().description));
  return acquire(*dir);
}

Result<BatchLock> BatchLock::acquire(const platform::Directory& batch_dir) {
  auto fd = batch_dir.open_lock_file(kFileName);
  if (!fd) return fail(lock_failure(fd.error().description));
  auto locked = platform::try_lock(fd->get());
  if (!locked) return fail(lock_failure(locked.error().description));
  // try_lock returns false, not an error, when another process holds the lock; for a writer that
  // is a failure.
  if (!*locked) return fail(lock_failure("the batch is held by another process"));
  return BatchLock(std::move(*fd));
}

std::optional<BatchLock> BatchLock::take_unless_live(const std::filesystem::path& batch_dir) {
  auto dir = platform::Directory::open(batch_dir);
  // A failure to open the directory, or any error from take_for_recovery, yields an empty
  // BatchLock as for an unlocked batch; only a lock held elsewhere yields nullopt.
  if (!dir) return BatchLock();
  auto taken = take_for_recovery(*dir);
  if (!taken) return BatchLock();
  return std::move(*taken);
}

Result<std::optional<BatchLock>> BatchLock::take_for_recovery(
    const platform::Directory& batch_dir) {
  // Any stat failure, not only absence, is treated as a missing lock file.
  auto entry = batch_dir.stat(kFileName, platform::Links::Refuse);
  // No lock file (a batch that died before taking it): nobody holds it.
  if (!entry) return std::optional<BatchLock>(BatchLock());
  auto fd = batch_dir.open_lock_file(kFileName);
  if (!fd)
    return fail(
        lock_failure(batch_dir.path_of(kFileName).string() + ": " + fd.error().description));
  auto locked = platform::try_lock(fd->get());
  if (!locked) return fail(lock_failure(locked.error().description));
  if (!*locked) return std::optional<BatchLock>();
  return std::optional<BatchLock>(BatchLock(std::move(*fd)));
}

}  // namespace lorewood
