#include "tarnhold/bounded_regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace tarnhold {

namespace {

// The engine's time limit counts match steps, roughly milliseconds each; a title search that needs more
// than this is a runaway pattern, not a real title.
constexpr int32_t kTimeLimitSteps = 40;
constexpr int32_t kStackLimitBytes = 1 << 20;

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

}  // namespace

struct BoundedRegex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

BoundedRegex::BoundedRegex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BoundedRegex::BoundedRegex(BoundedRegex&&) noexcept = default;
BoundedRegex& BoundedRegex::operator=(BoundedRegex&&) noexcept = default;
BoundedRegex::~BoundedRegex() = default;

std::optional<BoundedRegex> BoundedRegex::compile(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(fromUtf8(pattern), 0, parseError, status));
  if (U_FAILURE(status) || !compiled) return std::nullopt;
  return BoundedRegex(std::make_unique<Impl>(Impl{std::move(compiled)}));
}

bool BoundedRegex::search(std::string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString input = fromUtf8(text);
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return false;
  matcher->setTimeLimit(kTimeLimitSteps, status);
  matcher->setStackLimit(kStackLimitBytes, status);
  if (U_FAILURE(status)) return false;
  bool found = matcher->find(status);
  return U_SUCCESS(status) && found;
}

bool regexSearch(std::string_view pattern, std::string_view text) {
  auto compiled = BoundedRegex::compile(pattern);
  return compiled && compiled->search(text);
}

bool regexCompiles(std::string_view pattern) { return BoundedRegex::compile(pattern).has_value(); }

}  // namespace tarnhold
