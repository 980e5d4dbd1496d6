#pragma once
// Title patterns: regular expressions in ICU syntax, compiled with no options and searched (not fully
// matched) over the whole text. Patterns arrive from imported files and other machines, so every search
// runs under a time limit and a stack limit; a search that hits either (or fails in any other way) counts
// as no match, so a pathological pattern cannot freeze the program.

#include <memory>
#include <optional>
#include <string_view>

namespace tarnhold {

class BoundedRegex {
 public:
  // Nullopt when the pattern does not compile.
  static std::optional<BoundedRegex> compile(std::string_view pattern);

  // Whether the expression finds a match anywhere in `text`.
  bool search(std::string_view text) const;

  BoundedRegex(BoundedRegex&&) noexcept;
  BoundedRegex& operator=(BoundedRegex&&) noexcept;
  ~BoundedRegex();

 private:
  struct Impl;
  explicit BoundedRegex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Compiles `pattern` and searches `text` once; false when the pattern does not compile.
bool regexSearch(std::string_view pattern, std::string_view text);

// Whether `pattern` compiles.
bool regexCompiles(std::string_view pattern);

}  // namespace tarnhold
