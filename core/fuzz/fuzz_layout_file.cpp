// Decodes arbitrary bytes as a layouts file. Whatever decodes must encode, and from then on the round
// trip is stable: the first trip may drop date fractions, unknown members and spelling differences
// (lower-case UUIDs, zone offsets), later trips change nothing.

#include "tarnhold/layout_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void failure(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string encode(const tarnhold::LayoutFile& file) {
  try {
    return file.encodeBytes();
  } catch (const std::exception& e) {
    failure("a decoded file did not encode:", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tarnhold::LayoutFile file;
  try {
    file = tarnhold::LayoutFile::decodeBytes(bytes);
  } catch (const tarnhold::json::DecodeError&) {
    return 0;
  }

  std::string once = encode(file);
  tarnhold::LayoutFile reread;
  try {
    reread = tarnhold::LayoutFile::decodeBytes(once);
  } catch (const tarnhold::json::DecodeError& e) {
    failure("the encoder's own output did not decode:", std::string(e.what()) + "\n" + once);
  }
  std::string twice = encode(reread);
  if (twice != once) failure("the round trip is not stable:", once + "\n---\n" + twice);
  for (const auto& g : reread.groups) {
    if (g.idWasGenerated) failure("a written group lost its id:", once);
  }
  return 0;
}
