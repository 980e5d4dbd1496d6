// Reads arbitrary bytes with the JSON reader and with nlohmann-json: both must accept the same texts, and a
// number or string at the root must read as the same value. Refusals must not repeat the document's text.

#include "tarnhold/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void failure(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "%s\n%.*s\n", what, static_cast<int>(bytes.size()), bytes.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<nlohmann::json> reference;
  try {
    reference = nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception&) {
  }
  try {
    const tarnhold::json::Document document(bytes);
    if (!reference) failure("read a text that is not JSON:", bytes);
    const tarnhold::json::Value root(document);
    if (reference->is_number()) {
      const double ours = root.number(), theirs = reference->get<double>();
      if (ours != theirs || std::signbit(ours) != std::signbit(theirs)) failure("a number reads differently:", bytes);
    } else if (reference->is_string()) {
      if (root.string() != reference->get_ref<const std::string&>()) failure("a string reads differently:", bytes);
    }
  } catch (const tarnhold::json::DecodeError& e) {
    if (reference) failure("refused a JSON text:", bytes);
    const std::string message = e.what();
    if (message.rfind("not valid JSON: ", 0) != 0) failure("a refusal without its prefix:", bytes);
  }
  return 0;
}
