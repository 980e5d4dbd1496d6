// Decodes arbitrary bytes as a peer's sync document. Whatever decodes must encode, with a stable round trip
// from then on, and must merge into an empty layouts file without harm: the result encodes, and merging
// the same document again changes nothing.

#include "tarnhold/sync_document.h"
#include "tarnhold/sync_merge.h"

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

template <class T>
std::string encode(const T& value, const char* what) {
  try {
    return value.encodeBytes();
  } catch (const std::exception& e) {
    failure(what, e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tarnhold::SyncDocument doc;
  try {
    doc = tarnhold::SyncDocument::decodeBytes(bytes);
  } catch (const tarnhold::json::DecodeError&) {
    return 0;
  }

  std::string once = encode(doc, "a decoded document did not encode:");
  tarnhold::SyncDocument reread;
  try {
    reread = tarnhold::SyncDocument::decodeBytes(once);
  } catch (const tarnhold::json::DecodeError& e) {
    failure("the encoder's own output did not decode:", std::string(e.what()) + "\n" + once);
  }
  std::string twice = encode(reread, "a re-read document did not encode:");
  if (twice != once) failure("the round trip is not stable:", once + "\n---\n" + twice);

  const tarnhold::Date now = tarnhold::date::utc(2025, 6, 1);
  auto first = tarnhold::SyncMerge::merge(tarnhold::LayoutFile::empty(), {doc}, now);
  std::string merged = encode(first.file, "a merged file did not encode:");
  auto second = tarnhold::SyncMerge::merge(first.file, {doc}, now);
  if (!(second.file == first.file) || !second.changes.isEmpty()) {
    failure("merging the same document again changed the file:",
            merged + "\n---\n" + encode(second.file, "a merged file did not encode:"));
  }
  return 0;
}
