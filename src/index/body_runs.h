// BodyRuns: a short text kept as up to three runs of a body joined by "\n",
// instead of a copy: the summary of a node is its first lines, each perhaps
// cut short, so it is made of such runs.
//
//   std::optional<BodyRuns> runs = BodyRuns::find(body, "First line\nSecond");
//   std::string summary = runs->text(body);          // "First line\nSecond"
//
// A run is an offset and a length into the body (which the index caps far
// below 4 GiB), so a summary costs 25 bytes beside its entry, whatever its
// length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lorewood {

class BodyRuns {
 public:
  static constexpr std::size_t kMaxRuns = 3;

  struct Run {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
    bool operator==(const Run&) const = default;
  };

  // Runs of `body` whose texts, joined by "\n", are `text`; nullopt when
  // `text` has more than kMaxRuns lines or a line that `body` does not hold.
  static std::optional<BodyRuns> find(std::string_view body, std::string_view text);

  // The runs as they were stored (`runs()`), when there are at most kMaxRuns,
  // each lies within `body` and each starts after the one before ends;
  // nullopt otherwise.
  static std::optional<BodyRuns> of_runs(std::span<const Run> runs, std::string_view body);

  // The text, read from the same body.
  std::string text(std::string_view body) const;
  // The runs in order, to store them.
  std::span<const Run> runs() const { return {runs_.data(), count_}; }

  bool operator==(const BodyRuns&) const = default;

 private:
  std::array<Run, kMaxRuns> runs_{};
  std::uint8_t count_ = 0;
};

}  // namespace lorewood
