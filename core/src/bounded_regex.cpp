#include "tarnhold/bounded_regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <string>
#include <unordered_map>

namespace tarnhold {

namespace {

constexpr int32_t kStackLimitBytes = 1 << 20;
// Distinct patterns kept compiled per thread; the cache starts over when it is full.
constexpr std::size_t kCacheSize = 256;

thread_local std::int64_t unitsRunOnThisThread = 0;

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Scalar values of UTF-8 text: every byte but the continuation bytes.
std::size_t characterCount(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Called by the engine after each time unit of a search: the unit is run, and the next one is charged to
// the budget, if there is any left.
UBool U_CALLCONV nextUnit(const void* context, int32_t) {
  ++unitsRunOnThisThread;
  auto* left = static_cast<std::int32_t*>(const_cast<void*>(context));
  if (*left <= 0) return false;
  --*left;
  return true;
}

}  // namespace

struct BoundedRegex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

BoundedRegex::BoundedRegex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
BoundedRegex::BoundedRegex(const BoundedRegex&) = default;
BoundedRegex& BoundedRegex::operator=(const BoundedRegex&) = default;
BoundedRegex::BoundedRegex(BoundedRegex&&) noexcept = default;
BoundedRegex& BoundedRegex::operator=(BoundedRegex&&) noexcept = default;
BoundedRegex::~BoundedRegex() = default;

std::optional<BoundedRegex> BoundedRegex::compile(std::string_view pattern) {
  if (characterCount(pattern) > maxPatternLength) return std::nullopt;
  // The same text always compiles to the same expression (or fails the same way).
  thread_local std::unordered_map<std::string, std::shared_ptr<const Impl>> cache;
  const std::string key(pattern);
  if (auto it = cache.find(key); it != cache.end()) {
    if (!it->second) return std::nullopt;
    return BoundedRegex(it->second);
  }
  if (cache.size() >= kCacheSize) cache.clear();

  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(fromUtf8(pattern), 0, parseError, status));
  std::shared_ptr<const Impl> impl;
  if (U_SUCCESS(status) && compiled) impl = std::make_shared<const Impl>(Impl{std::move(compiled)});
  cache.emplace(key, impl);
  if (!impl) return std::nullopt;
  return BoundedRegex(std::move(impl));
}

bool BoundedRegex::search(std::string_view text) const {
  RegexBudget budget(searchUnits);
  return search(text, budget);
}

bool BoundedRegex::search(std::string_view text, RegexBudget& budget) const {
  if (budget.left_ <= 0) return false;
  // The first unit, which a search may use without ever reaching the callback.
  --budget.left_;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString input = fromUtf8(text);
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return false;
  matcher->setTimeLimit(searchUnits, status);
  matcher->setStackLimit(kStackLimitBytes, status);
  matcher->setMatchCallback(nextUnit, &budget.left_, status);
  if (U_FAILURE(status)) return false;
  bool found = matcher->find(status);
  return U_SUCCESS(status) && found;
}

std::int64_t BoundedRegex::unitsRun() {
  return unitsRunOnThisThread;
}

bool regexSearch(std::string_view pattern, std::string_view text) {
  auto compiled = BoundedRegex::compile(pattern);
  return compiled && compiled->search(text);
}

bool regexCompiles(std::string_view pattern) {
  return BoundedRegex::compile(pattern).has_value();
}

}  // namespace tarnhold
