/*
 * Turns raw property values into checked data, and converts between a client window's geometry and
 * its frame. propertyCardinals is the shared reader of 32-bit items behind frameExtentsOf and
 * clientSizeHintsOf, and propertyBytes is the reader behind windowClassOf. windowGeometry builds a
 * WindowGeometry from the server's client geometry and both kinds of extents. moveResizeRequest
 * and frameSizeHints both take that WindowGeometry, so its extents, shadows and border are
 * subtracted from or added to sizes in the same way in both directions. Nothing keeps state
 * between calls.
 */
#include "x11_properties.h"

#include "compound_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnhold::os {

namespace {

// X's own ranges: positions are 16-bit signed, sizes and border widths 16-bit unsigned.
constexpr std::int64_t kMinCoordinate = -32768;
constexpr std::int64_t kMaxCoordinate = 32767;
constexpr std::int64_t kMaxLength = 65535;

// Rounds to the nearest integer after clamping, so the caller must exclude NaN; moveResizeRequest
// rejects non-finite input before calling this. Example: -40000.4 becomes -32768.
std::int32_t clampCoordinate(double v) {
  return static_cast<std::int32_t>(std::lround(std::clamp(v, double(kMinCoordinate), double(kMaxCoordinate))));
}

// A requested size: at least 1, and at most what the window manager takes in a request.
std::uint32_t clampLength(double v) {
  // Example: 0.4 or any negative size becomes 1, 40000 becomes 32767, and 199.5 rounds to 200.
  return static_cast<std::uint32_t>(std::lround(std::clamp(v, 1.0, double(kMaxCoordinate))));
}

// Rejects negative extents as well as those over kMaxFrameExtent. windowGeometry then replaces an
// out-of-range set with all zeros rather than trimming single sides.
bool withinBounds(const FrameExtents& e) {
  auto ok = [](int v) { return v >= 0 && static_cast<std::uint32_t>(v) <= kMaxFrameExtent; };
  return ok(e.left) && ok(e.right) && ok(e.top) && ok(e.bottom);
}

}  // namespace

// Reads only the first item, ignoring any extra ones; fewer than four bytes give nullopt. memcpy
// is used because the bytes carry no alignment guarantee.
std::optional<std::uint32_t> propertyCardinal(const PropertyValue& value) {
  if (value.format != 32 || value.bytes.size() < 4) return std::nullopt;
  std::uint32_t v = 0;
  std::memcpy(&v, value.bytes.data(), 4);
  return v;
}

std::vector<std::uint32_t> propertyCardinals(const PropertyValue& value) {
  std::vector<std::uint32_t> out;
  if (value.format != 32) return out;
  // A trailing partial item (a byte count that is not a multiple of 4) is dropped. An empty result
  // means a missing property, another format, or no complete item.
  out.resize(value.bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), value.bytes.data(), out.size() * 4);
  return out;
}

std::optional<std::string> propertyBytes(const PropertyValue& value) {
  // A type of 0 marks a missing property, so a present but empty property still yields an empty
  // string.
  if (value.format != 8 || value.type == 0) return std::nullopt;
  return std::string(value.bytes);
}

std::optional<WindowClass> windowClassOf(const PropertyValue& value) {
  const std::optional<std::string> bytes = propertyBytes(value);
  if (!bytes) return std::nullopt;
  WindowClass out;
  // With no NUL, end is npos and the whole value becomes the instance, leaving the class empty.
  // Without a closing NUL, the second find returns npos and substr takes the rest of the bytes.
  const std::size_t end = bytes->find('\0');
  out.instance = bytes->substr(0, end);
  if (end != std::string::npos) {
    const std::size_t start = end + 1;
    out.windowClass = bytes->substr(start, bytes->find('\0', start) - start);
  }
  return out;
}

std::string titleText(const std::string& bytes, TextEncoding encoding) {
  if (encoding == TextEncoding::compoundText) return compoundTextToUtf8(bytes);
  std::string out;
  out.reserve(bytes.size());
  // Latin-1 bytes are the code points U+0000 to U+00FF, so each byte from 0x80 up becomes two
  // UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
  if (encoding == TextEncoding::latin1) {
    for (unsigned char ch : bytes) {
      if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
      } else {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
      }
    }
    return out;
  }
  // Keeps well-formed UTF-8; each byte of a malformed sequence becomes U+FFFD.
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // The lead byte chooses the sequence length n. Bytes 0x80 to 0xC1 (continuation bytes and
    // overlong two-byte leads) and 0xF5 to 0xFF leave n at 0 and count as invalid.
    if (b < 0x80) {
      n = 1;
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      cp = b & 0x07;
    }
    // A sequence cut off by the end of the input is invalid, so a lone 0xC3 as the last byte
    // becomes one U+FFFD.
    bool valid = n > 0 && i + n <= bytes.size();
    for (std::size_t k = 1; valid && k < n; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, UTF-16 surrogates and code points above
    // U+10FFFF. Two-byte overlongs are already excluded by the 0xC2 lower bound.
    if (valid &&
        ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      valid = false;
    }
    // Only the lead byte is consumed, so the following bytes are examined again. Example: 0xE2
    // 0x82 followed by 'A' gives U+FFFD, U+FFFD, 'A'.
    if (!valid) {
      out += kReplacement;
      ++i;
      continue;
    }
    out.append(bytes, i, n);
    i += n;
  }
  return out;
}

FrameExtents frameExtentsOf(const PropertyValue& value) {
  const std::vector<std::uint32_t> v = propertyCardinals(value);
  // Only the first four items are checked; any further items are ignored.
  if (v.size() < 4 || std::any_of(v.begin(), v.begin() + 4, [](std::uint32_t e) { return e > kMaxFrameExtent; })) {
    return {};
  }
  return FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
}

WindowGeometry windowGeometry(const ClientGeometry& client, const FrameExtents& net, const FrameExtents& gtk) {
  // The server's values are clamped to X's ranges and widened to 64 bits, so the sums below cannot
  // overflow.
  const std::int64_t x = std::clamp<std::int64_t>(client.x, kMinCoordinate, kMaxCoordinate);
  const std::int64_t y = std::clamp<std::int64_t>(client.y, kMinCoordinate, kMaxCoordinate);
  const std::int64_t width = std::min<std::int64_t>(client.width, kMaxLength);
  const std::int64_t height = std::min<std::int64_t>(client.height, kMaxLength);
  const std::int64_t border = std::min<std::int64_t>(client.border, kMaxLength);

  WindowGeometry g;
  // Invalid window-manager extents count as none. Shadows are kept only when both the horizontal
  // and the vertical pair fit within the client size; otherwise g.gtk stays all zeros.
  const FrameExtents wm = withinBounds(net) ? net : FrameExtents{};
  // Shadows lie inside the client window.
  if (withinBounds(gtk) && std::int64_t{gtk.left} + gtk.right <= width &&
      std::int64_t{gtk.top} + gtk.bottom <= height) {
    g.gtk = gtk;
  }
  // extents measures from the visible frame to the client window, so shadows the window manager
  // counted in its extents are taken back out. This is how a side can turn negative. Example: net
  // left 20 and gtk left 20 give extents left 0.
  g.extents = FrameExtents{wm.left - g.gtk.left, wm.right - g.gtk.right, wm.top - g.gtk.top, wm.bottom - g.gtk.bottom};
  g.border = static_cast<int>(border);
  // The origin is inside the border; the frame starts the extents before the border's outer edge.
  g.frame.x = static_cast<double>(x - border - g.extents.left);
  g.frame.y = static_cast<double>(y - border - g.extents.top);
  g.frame.width = static_cast<double>(width + 2 * border + g.extents.left + g.extents.right);
  g.frame.height = static_cast<double>(height + 2 * border + g.extents.top + g.extents.bottom);
  return g;
}

std::optional<MoveResizeRequest> moveResizeRequest(const WindowGeometry& current, std::optional<Point> position,
                                                   std::optional<Size> size) {
  MoveResizeRequest r;
  // North-west gravity: x and y place the window manager's frame corner, which lies the client-side shadow
  // outside the visible frame; the size is the client window's, without decorations and border.
  if (position) {
    // A non-finite coordinate rejects the whole request, even when the size is valid.
    if (!std::isfinite(position->x) || !std::isfinite(position->y)) return std::nullopt;
    r.move = true;
    // Adds back the shadow that windowGeometry took out of the frame: with gtk left 20, a position
    // x of 94 asks for x 74.
    r.x = clampCoordinate(position->x - current.gtk.left);
    r.y = clampCoordinate(position->y - current.gtk.top);
  }
  if (size) {
    if (!std::isfinite(size->width) || !std::isfinite(size->height)) return std::nullopt;
    r.resize = true;
    const double border = 2.0 * current.border;
    // Undoes windowGeometry's width sum: a frame width of 212 with extents 5 and 5 and border 1
    // asks for 212-10-2 = 200. Any frame width at or under the decorations becomes 1.
    r.width = clampLength(size->width - current.extents.left - current.extents.right - border);
    r.height = clampLength(size->height - current.extents.top - current.extents.bottom - border);
  }
  return r;
}

std::optional<ClientSizeHints> clientSizeHintsOf(const PropertyValue& value) {
  const std::vector<std::uint32_t> v = propertyCardinals(value);
  // flags, the obsolete x, y, width and height, then the minimum, maximum, increments and aspect ratios: 15
  // items; base size and gravity follow since ICCCM 1.0 (18).
  if (v.size() < 15) return std::nullopt;
  // Bit positions of the ICCCM flags PMinSize, PMaxSize, PResizeInc, PAspect and PBaseSize.
  constexpr std::uint32_t kMinSize = 1u << 4;
  constexpr std::uint32_t kMaxSize = 1u << 5;
  constexpr std::uint32_t kResizeIncrement = 1u << 6;
  constexpr std::uint32_t kAspect = 1u << 7;
  constexpr std::uint32_t kBaseSize = 1u << 8;
  const std::uint32_t flags = v[0];
  // INT32 values: negative ones are none; the rest within X's sizes.
  auto size = [](std::uint32_t raw) {
    const auto signedValue = static_cast<std::int32_t>(raw);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(signedValue, 0, kMaxCoordinate));
  };
  ClientSizeHints h;
  const bool hasMin = (flags & kMinSize) != 0;
  // A base-size flag on a property of 15 or 16 items is ignored, since items 15 and 16 are absent.
  h.hasBase = (flags & kBaseSize) != 0 && v.size() >= 17;
  if (hasMin) {
    h.minWidth = size(v[5]);
    h.minHeight = size(v[6]);
  }
  if (h.hasBase) {
    h.baseWidth = size(v[15]);
    h.baseHeight = size(v[16]);
  }
  // Each fallback runs only after both sizes were read; with neither flag set, both stay 0.
  if (!hasMin) {
    h.minWidth = h.baseWidth;
    h.minHeight = h.baseHeight;
  } else if (!h.hasBase) {
    h.baseWidth = h.minWidth;
    h.baseHeight = h.minHeight;
  }
  if ((flags & kMaxSize) != 0) {
    // A maximum of 0 (or under the minimum) limits nothing sensible: the minimum stands.
    h.maxWidth = std::max(size(v[7]), h.minWidth);
    h.maxHeight = std::max(size(v[8]), h.minHeight);
  }
  if ((flags & kResizeIncrement) != 0) {
    // An increment of 0, or a negative one that size() has turned into 0, becomes 1.
    h.widthIncrement = std::max<std::uint32_t>(1, size(v[9]));
    h.heightIncrement = std::max<std::uint32_t>(1, size(v[10]));
  }
  if ((flags & kAspect) != 0) {
    auto ratio = [](std::uint32_t numerator, std::uint32_t denominator) -> std::optional<double> {
      const auto n = static_cast<std::int32_t>(numerator);
      const auto d = static_cast<std::int32_t>(denominator);
      // Terms are read as signed, like the sizes; a negative or zero term leaves that ratio out.
      // The other ratio is kept unless both exist and are inverted.
      if (n <= 0 || d <= 0) return std::nullopt;
      return static_cast<double>(n) / static_cast<double>(d);
    };
    h.minAspect = ratio(v[11], v[12]);
    h.maxAspect = ratio(v[13], v[14]);
    if (h.minAspect && h.maxAspect && *h.minAspect > *h.maxAspect) {
      h.minAspect.reset();
      h.maxAspect.reset();
    }
  }
  return h;
}

SizeHints frameSizeHints(const ClientSizeHints& hints, const WindowGeometry& geometry) {
  // dw and dh are the same decoration totals that windowGeometry adds to the client size, so each
  // frame size is the client size plus these.
  const double dw = 2.0 * geometry.border + geometry.extents.left + geometry.extents.right;
  const double dh = 2.0 * geometry.border + geometry.extents.top + geometry.extents.bottom;
  SizeHints out;
  out.minWidth = hints.minWidth + dw;
  out.minHeight = hints.minHeight + dh;
  if (hints.maxWidth) out.maxWidth = *hints.maxWidth + dw;
  if (hints.maxHeight) out.maxHeight = *hints.maxHeight + dh;
  out.baseWidth = hints.baseWidth + dw;
  out.baseHeight = hints.baseHeight + dh;
  out.widthIncrement = hints.widthIncrement;
  out.heightIncrement = hints.heightIncrement;
  out.minAspect = hints.minAspect;
  out.maxAspect = hints.maxAspect;
  // Ratios count from the stated base size, else from the client's own size.
  out.aspectBaseWidth = (hints.hasBase ? hints.baseWidth : 0) + dw;
  out.aspectBaseHeight = (hints.hasBase ? hints.baseHeight : 0) + dh;
  return out;
}

}  // namespace tarnhold::os
