// TextList: a list of short texts kept back to back in one block of memory.
//
//   TextList links = TextList::of({"alpha", "beta"});
//   links.push_back("gamma");
//   for (std::string_view link : links) ...           // "alpha", "beta", "gamma"
//   links == std::vector<std::string>{"alpha", "beta", "gamma"};   // true
//
// A vector of strings costs a string header per text and a heap block per text
// longer than the small-string buffer; an index holds such lists for every
// node, so they add up. Here each text is stored as its length (a varint)
// followed by its bytes, in one string sized to fit: an empty list allocates
// nothing, a list of a few short texts fits the string's own buffer. Texts may
// hold any bytes (NUL included). Lists are values: copies are deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace lorewood {

class TextList {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using reference = std::string_view;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    iterator(const char* at, const char* end) : at_(at), end_(end) { read(); }
    std::string_view operator*() const { return current_; }
    iterator& operator++() {
      at_ = current_.data() + current_.size();
      read();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    // Decodes the text at `at_` (nothing at the end).
    void read() {
      if (at_ == end_) return;
      std::size_t size = 0;
      int shift = 0;
      const char* p = at_;
      for (;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        size |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (byte < 0x80) break;
      }
      current_ = std::string_view(p, size);
    }

    const char* at_ = nullptr;
    const char* end_ = nullptr;
    std::string_view current_;
  };

  TextList() = default;
  template <typename Texts>
  static TextList of(const Texts& texts) {
    TextList list;
    for (const auto& text : texts) list.push_back(text);
    list.bytes_.shrink_to_fit();
    return list;
  }
  static TextList of(std::initializer_list<std::string_view> texts) {
    return of<std::initializer_list<std::string_view>>(texts);
  }

  // Appends a text. Call shrink_to_fit after the last one to drop the slack.
  void push_back(std::string_view text) {
    for (std::size_t size = text.size();; size >>= 7) {
      if (size < 0x80) {
        bytes_.push_back(static_cast<char>(size));
        break;
      }
      bytes_.push_back(static_cast<char>((size & 0x7F) | 0x80));
    }
    bytes_.append(text);
    ++count_;
  }
  void shrink_to_fit() { bytes_.shrink_to_fit(); }

  iterator begin() const { return iterator(bytes_.data(), bytes_.data() + bytes_.size()); }
  iterator end() const {
    const char* end = bytes_.data() + bytes_.size();
    return iterator(end, end);
  }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The bytes held, lengths included (the heap block when beyond the
  // string's own buffer).
  std::size_t packed_size() const { return bytes_.size(); }
  // The texts as a vector (for callers that keep them).
  std::vector<std::string> to_vector() const { return {begin(), end()}; }

  bool operator==(const TextList& other) const = default;
  friend bool operator==(const TextList& list, const std::vector<std::string>& texts) {
    if (list.size() != texts.size()) return false;
    auto text = texts.begin();
    for (std::string_view item : list)
      if (item != *text++) return false;
    return true;
  }

 private:
  std::string bytes_;
  std::uint32_t count_ = 0;
};

}  // namespace lorewood
