#pragma once
// Title patterns: regular expressions in ICU syntax, compiled with no options and searched (not fully
// matched) over the whole text. Patterns arrive from imported files and other machines, so everything about
// them is bounded: a pattern longer than any title pattern needs does not compile, every search runs under a
// time limit and a stack limit, and the searches of one computation (a window matching, a drift check) share
// a budget. A search that hits a limit, or fails in any other way, counts as no match, so a pathological
// pattern cannot freeze the program.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tarnhold {

// The regular-expression work one computation may do, in the engine's time units (some ten thousand match
// steps each). Every search costs at least one unit, so many cheap searches add up as well.
class RegexBudget {
 public:
  // Well under a second of main-thread time: a matching of fifty pathological patterns against fifty
  // windows would otherwise take many seconds.
  static constexpr std::int32_t matchingUnits = 2000;

  explicit RegexBudget(std::int32_t units = matchingUnits) : left_(units) {}
  std::int32_t left() const { return left_; }

 private:
  friend class BoundedRegex;
  std::int32_t left_;
};

class BoundedRegex {
 public:
  // Longer patterns do not compile: no title pattern needs them, and compiling has no bound of its own.
  static constexpr std::size_t maxPatternLength = 1000;  // characters (Unicode scalar values)
  // The most one search may spend: enough for a pattern such as "(x|y)*Editor" on a title of some 2,000
  // characters, which takes a number of steps that grows with the square of the title's length.
  static constexpr std::int32_t searchUnits = 500;

  // Nullopt when the pattern does not compile or is longer than maxPatternLength. Compiled patterns are
  // kept by their text for later calls on the same thread.
  static std::optional<BoundedRegex> compile(std::string_view pattern);

  // Whether the expression finds a match anywhere in `text`, spending at most searchUnits.
  bool search(std::string_view text) const;
  // The same, charged to `budget`; once the budget is spent every search answers false at once.
  bool search(std::string_view text, RegexBudget& budget) const;

  // The time units searches on this thread have run so far, for tests and benchmarks.
  static std::int64_t unitsRun();

  BoundedRegex(const BoundedRegex&);
  BoundedRegex& operator=(const BoundedRegex&);
  BoundedRegex(BoundedRegex&&) noexcept;
  BoundedRegex& operator=(BoundedRegex&&) noexcept;
  ~BoundedRegex();

 private:
  struct Impl;
  explicit BoundedRegex(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

// Compiles `pattern` and searches `text` once; false when the pattern does not compile.
bool regexSearch(std::string_view pattern, std::string_view text);

// Whether `pattern` compiles.
bool regexCompiles(std::string_view pattern);

}  // namespace tarnhold
