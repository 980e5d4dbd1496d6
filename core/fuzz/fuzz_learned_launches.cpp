// The learned launch file holds commands the program may start, and anyone who can write it can put anything
// there. Checks: decoding any bytes never crashes; whatever decodes holds only keepable commands under keepable
// names within the bounds, and reads back unchanged once encoded; every path an argument may name is a path
// (not empty, no NUL byte).

#include "tarnhold/learned_launches.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnhold::LearnedLaunches;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<LearnedLaunches::Contents> contents = LearnedLaunches::decode(bytes);
  if (!contents) return 0;
  check(contents->applications.size() <= LearnedLaunches::maxApplications);
  for (const auto& [id, learned] : contents->applications) {
    check(LearnedLaunches::isKeepableID(id));
    check(LearnedLaunches::isKeepable(learned.command));
    for (const std::string& argument : learned.command.arguments) {
      for (const std::string& path : LearnedLaunches::pathsInArgument(argument)) {
        check(!path.empty() && path.find('\0') == std::string::npos);
      }
    }
    (void)LearnedLaunches::whyNeverStarted(learned.command);
  }
  const std::optional<LearnedLaunches::Contents> again = LearnedLaunches::decode(LearnedLaunches::encode(*contents));
  check(again && *again == *contents);
  return 0;
}
