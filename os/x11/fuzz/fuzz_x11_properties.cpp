// Decodes arbitrary bytes as what a client may put on its window: a window class, a title (UTF-8, Latin-1 or
// compound text), size hints, the window manager's and the client's frame extents, and a geometry. Every decoded
// value must stay in X's range, texts must come out as well-formed UTF-8, a size the hints allow must be one, and
// a frame written back must ask for the window's own place.

#include "x11_properties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace tarnhold::os;

[[noreturn]] void failure(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) failure(what);
}

// Well-formed UTF-8 as the Unicode standard's table of byte sequences gives it.
bool wellFormed(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (std::size_t k = 2; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// Takes bytes from the front of the input; what is missing reads as zero.
struct Reader {
  std::string_view rest;
  std::string_view take(std::size_t n) {
    const std::string_view out = rest.substr(0, std::min(n, rest.size()));
    rest.remove_prefix(out.size());
    return out;
  }
  template <class T>
  T value() {
    T v{};
    const std::string_view b = take(sizeof v);
    std::memcpy(&v, b.data(), b.size());
    return v;
  }
};

bool inRange(double v, double limit) {
  return std::isfinite(v) && std::abs(v) <= limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{std::string_view(reinterpret_cast<const char*>(data), size)};
  ClientGeometry client;
  client.x = in.value<std::int16_t>();
  client.y = in.value<std::int16_t>();
  client.width = in.value<std::uint16_t>();
  client.height = in.value<std::uint16_t>();
  client.border = in.value<std::uint16_t>();
  const auto netLength = in.value<std::uint8_t>();
  const auto gtkLength = in.value<std::uint8_t>();
  const std::string net(in.take(netLength % 33));
  const std::string gtk(in.take(gtkLength % 33));
  const auto target = in.value<std::array<double, 4>>();
  const std::string text(in.rest);

  // Window class and title.
  if (const auto cls = windowClassOf(PropertyValue{31, 8, text})) {
    check(cls->instance.find('\0') == std::string::npos && cls->windowClass.find('\0') == std::string::npos,
          "a window class kept a NUL");
    check(cls->instance.size() + cls->windowClass.size() <= text.size(), "a window class grew");
  }
  const std::string utf8 = titleText(text, TextEncoding::utf8);
  check(wellFormed(utf8), "a UTF-8 title is not well formed");
  check(utf8.size() <= 3 * text.size(), "a UTF-8 title grew beyond its replacements");
  check(titleText(utf8, TextEncoding::utf8) == utf8, "a decoded title changed when decoded again");
  const std::string latin = titleText(text, TextEncoding::latin1);
  check(wellFormed(latin) && latin.size() <= 2 * text.size(), "a Latin-1 title is not well formed");
  const std::string compound = titleText(text, TextEncoding::compoundText);
  check(wellFormed(compound), "a compound text title is not well formed");
  check(compound.size() <= 3 * text.size(), "a compound text title grew beyond its replacements");
  // Compound text starts as Latin-1: without escapes and C1 controls it reads as Latin-1 does.
  if (std::none_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0x1B || (b >= 0x80 && b < 0xA0);
      })) {
    check(compound == latin, "compound text without escapes is not read as Latin-1");
  }
  // A UTF-8 segment (ESC % G) reads as UTF-8 up to its end or the text's.
  if (text.find("\x1b%@") == std::string::npos) {
    check(titleText("\x1b%G" + text, TextEncoding::compoundText) == utf8,
          "a UTF-8 segment of compound text is not read as UTF-8");
  }

  // Frame extents and the frame.
  const FrameExtents wm = frameExtentsOf(PropertyValue{6, 32, net});
  const FrameExtents shadows = frameExtentsOf(PropertyValue{6, 32, gtk});
  for (const FrameExtents& e : {wm, shadows}) {
    for (int v : {e.left, e.right, e.top, e.bottom}) {
      check(v >= 0 && static_cast<std::uint32_t>(v) <= kMaxFrameExtent, "a frame extent out of bounds");
    }
  }
  const WindowGeometry g = windowGeometry(client, wm, shadows);
  constexpr double kLimit = 1 << 18;
  check(inRange(g.frame.x, kLimit) && inRange(g.frame.y, kLimit), "a frame's corner out of bounds");
  check(inRange(g.frame.width, kLimit) && g.frame.width >= 0 && inRange(g.frame.height, kLimit) && g.frame.height >= 0,
        "a frame's size out of bounds");

  // Requests: always in X's range; the frame written back asks for the window's own corner and size.
  auto checkRequest = [](const MoveResizeRequest& r) {
    check(r.x >= -32768 && r.x <= 32767 && r.y >= -32768 && r.y <= 32767, "a requested corner out of range");
    check(r.width >= 1 && r.width <= 32767 && r.height >= 1 && r.height <= 32767, "a requested size out of range");
  };
  const auto back = moveResizeRequest(g, g.frame.origin(), g.frame.size());
  check(back.has_value() && back->move && back->resize, "a frame read was not taken back");
  checkRequest(*back);
  const std::int64_t cornerX = std::int64_t{client.x} - client.border - (g.extents.left + g.gtk.left);
  const std::int64_t cornerY = std::int64_t{client.y} - client.border - (g.extents.top + g.gtk.top);
  if (cornerX >= -32768 && cornerX <= 32767 && cornerY >= -32768 && cornerY <= 32767) {
    check(back->x == cornerX && back->y == cornerY, "a frame written back moves the window");
  }
  if (client.width >= 1 && client.width <= 32767 && client.height >= 1 && client.height <= 32767) {
    check(back->width == client.width && back->height == client.height, "a frame written back resizes the window");
  }
  const auto asked = moveResizeRequest(g, Point{target[0], target[1]}, Size{target[2], target[3]});
  const bool finite =
      std::isfinite(target[0]) && std::isfinite(target[1]) && std::isfinite(target[2]) && std::isfinite(target[3]);
  check(asked.has_value() == finite, "a request refused a number, or took something that is none");
  if (asked) checkRequest(*asked);

  // Size hints: bounded, and the size they allow for any finite target is finite.
  if (const auto hints = clientSizeHintsOf(PropertyValue{41, 32, text})) {
    for (std::uint32_t v : {hints->minWidth, hints->minHeight, hints->baseWidth, hints->baseHeight,
                            hints->widthIncrement, hints->heightIncrement}) {
      check(v <= 32767, "a size hint out of range");
    }
    check(hints->widthIncrement >= 1 && hints->heightIncrement >= 1, "an increment of 0");
    check(!hints->maxWidth || (*hints->maxWidth >= hints->minWidth && *hints->maxWidth <= 32767),
          "a maximum width out of range");
    check(!hints->maxHeight || (*hints->maxHeight >= hints->minHeight && *hints->maxHeight <= 32767),
          "a maximum height out of range");
    const tarnhold::SizeHints frame = frameSizeHints(*hints, g);
    const tarnhold::Size allowed = frame.allowedSize(tarnhold::Size{target[2], target[3]});
    if (std::isfinite(target[2]) && std::isfinite(target[3])) {
      check(std::isfinite(allowed.width) && std::isfinite(allowed.height), "an allowed size that is no number");
    }
  }
  return 0;
}
