/*
 * find splits the text at each "\n" and searches the body for each line after the previous run's
 * end, so runs stay in order and never overlap. of_runs applies the same order and bounds checks
 * to stored runs. text joins the runs back with "\n".
 */
#include "index/body_runs.h"

#include <limits>

namespace lorewood {

std::optional<BodyRuns> BodyRuns::find(std::string_view body, std::string_view text) {
  // Offsets and lengths are stored as uint32, so a larger body cannot be represented.
  if (body.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  BodyRuns runs;
  std::size_t from = 0;  // runs are found in order, each after the last
  for (std::size_t start = 0;;) {
    // The count is checked before each line, so a fourth line gives nullopt.
    if (runs.count_ == kMaxRuns) return std::nullopt;
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    // For body "ab cd\nef" and text "cd\nef", the run for "cd" is (3, 2), the search resumes at 5,
    // and "ef" is found at (6, 2).
    const std::size_t at = body.find(line, from);
    if (at == std::string_view::npos) return std::nullopt;
    runs.runs_[runs.count_++] =
        Run{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(line.size())};
    from = at + line.size();
    if (end == text.size()) return runs;
    start = end + 1;
  }
}

std::optional<BodyRuns> BodyRuns::of_runs(std::span<const Run> runs, std::string_view body) {
  if (runs.size() > kMaxRuns) return std::nullopt;
  BodyRuns checked;
  std::uint64_t from = 0;
  for (const Run& run : runs) {
    // The end is summed in 64 bits so that at + size cannot wrap past the body size.
    if (run.at < from || std::uint64_t{run.at} + run.size > body.size()) return std::nullopt;
    from = std::uint64_t{run.at} + run.size;
    checked.runs_[checked.count_++] = run;
  }
  return checked;
}

std::string BodyRuns::text(std::string_view body) const {
  std::string text;
  for (std::uint8_t k = 0; k < count_; ++k) {
    if (k > 0) text += '\n';
    text.append(body.substr(runs_[k].at, runs_[k].size));
  }
  return text;
}

}  // namespace lorewood
