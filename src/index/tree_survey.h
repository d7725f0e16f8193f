// TreeSurvey: the tree under a graph root as a refresh finds it, before it is
// compared with the entries: every node file walked and, when asked for, the
// stat of each. An open from a snapshot takes the survey while it loads the
// entries, and the refresh that follows then compares without a syscall.
//
//   Result<TreeSurvey> survey = index.survey_tree({.stat_files = true});
//   ... (the maps filled meanwhile)
//   index.refresh_surveyed(std::move(*survey));
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "index/tree_walk.h"
#include "platform/directory.h"
#include "platform/file_info.h"

namespace lorewood {

struct SurveyOptions {
  // Also remove the stale temporary files of node writes (as an open does).
  bool remove_stale_temp_files = false;
  // Stat every node file now (links followed), for the comparison to use.
  bool stat_files = false;
};

struct TreeSurvey {
  // The realtime clock before the walk began: files read later count as read
  // no earlier than this (file_stamp.h).
  std::int64_t started_ns = 0;
  std::optional<platform::Directory> root;
  NodeTree tree;
  // Every file that is not Markdown (obsidian links), relative to the root.
  std::vector<std::filesystem::path> attachments;
  // With stat_files: per file of `tree`, its stat, or nullopt when it could
  // not be examined. Empty otherwise.
  std::vector<std::optional<platform::FileInfo>> infos;
};

}  // namespace lorewood
