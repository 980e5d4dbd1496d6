#pragma once
// Decoding what other clients put on their windows: properties (type, format and bytes as the server hands them
// over) and the frame made from a window's geometry and its frame extents. Any client can set any of these to
// anything, so every decoder checks lengths and bounds every value; all of it is plain computation on the
// values, without a server.

#include "tarnhold/os/geometry.h"
#include "tarnhold/size_hints.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnhold::os {

// A property's value as read: its type atom (0 when the window has no such property), its format (8, 16 or 32
// bits per item) and its bytes (items of format 32 in the machine's byte order).
struct PropertyValue {
  std::uint32_t type = 0;
  std::uint8_t format = 0;
  std::string_view bytes;
};

// Each answers nothing for a missing property or one of another format.
std::optional<std::uint32_t> propertyCardinal(const PropertyValue& value);
std::vector<std::uint32_t> propertyCardinals(const PropertyValue& value);
std::optional<std::string> propertyBytes(const PropertyValue& value);

// WM_CLASS: the instance name, a NUL, the class name and usually a closing NUL. A value without the separator
// is an instance name alone; bytes after the class's NUL are ignored.
struct WindowClass {
  std::string instance;
  std::string windowClass;
};
std::optional<WindowClass> windowClassOf(const PropertyValue& value);

// How a text property's bytes are written, told by its type: UTF8_STRING, COMPOUND_TEXT, or STRING (Latin-1), as
// which a property of any other type is read too.
enum class TextEncoding { latin1, utf8, compoundText };

// Text of a title property as UTF-8: UTF-8 as it stands (invalid sequences replaced), Latin-1 converted, compound
// text decoded (compound_text.h).
std::string titleText(const std::string& bytes, TextEncoding encoding);

// The largest frame extent believed: X coordinates are 16-bit, so nothing beyond this can be real.
inline constexpr std::uint32_t kMaxFrameExtent = 32767;

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// _NET_FRAME_EXTENTS or _GTK_FRAME_EXTENTS: left, right, top, bottom. Fewer than four values, or any above
// kMaxFrameExtent, give none (all 0).
FrameExtents frameExtentsOf(const PropertyValue& value);

// A client window as the server reports it: the position of its inside corner on the root (within the border),
// its inside size and its border width.
struct ClientGeometry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t border = 0;
};

// A client window's place: its frame (decorations included, client-side shadows excluded) in root coordinates,
// and what converting a frame back into a request needs.
struct WindowGeometry {
  Rect frame;
  FrameExtents extents;  // from the frame's edges to the client window's outer edges (may be negative)
  FrameExtents gtk;      // client-side shadows inside the client window
  int border = 0;
  bool viewable = false;
};

// The frame of a client window with the window manager's extents `net` and the client's own shadows `gtk`.
// Shadows that do not fit inside the client window are not believed.
WindowGeometry windowGeometry(const ClientGeometry& client, const FrameExtents& net, const FrameExtents& gtk);

// A _NET_MOVERESIZE_WINDOW request that puts a frame's corner at `position` and gives the frame `size` (either
// may be absent), for a window now at `current`: the window manager's frame corner and the client size, in X's
// 16-bit range. Nullopt for a position or size that is not a finite number.
struct MoveResizeRequest {
  bool move = false;
  bool resize = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<MoveResizeRequest> moveResizeRequest(const WindowGeometry& current, std::optional<Point> position,
                                                   std::optional<Size> size);

// WM_NORMAL_HINTS (WM_SIZE_HINTS): the sizes a client declares for its window, in client-window pixels, as
// ICCCM gives them: a missing base size is the minimum and a missing minimum the base; increments of 0 are 1;
// an aspect ratio with a denominator of 0, or a minimum ratio above the maximum, is left out. Every size is
// bounded to X's range (a negative one reads as 0). Nullopt for a missing property or one of another format.
struct ClientSizeHints {
  std::uint32_t minWidth = 0;
  std::uint32_t minHeight = 0;
  std::optional<std::uint32_t> maxWidth;
  std::optional<std::uint32_t> maxHeight;
  std::uint32_t baseWidth = 0;
  std::uint32_t baseHeight = 0;
  bool hasBase = false;  // stated, rather than taken from the minimum (aspect ratios then count from 0)
  std::uint32_t widthIncrement = 1;
  std::uint32_t heightIncrement = 1;
  std::optional<double> minAspect;
  std::optional<double> maxAspect;
  friend bool operator==(const ClientSizeHints&, const ClientSizeHints&) = default;
};
std::optional<ClientSizeHints> clientSizeHintsOf(const PropertyValue& value);

// The hints in the terms of the window's frame (the sizes "AXSize" reads and writes): the window manager's
// decorations and the border added to every size, so a frame size the hints allow asks for a client size they
// allow.
SizeHints frameSizeHints(const ClientSizeHints& hints, const WindowGeometry& geometry);

}  // namespace tarnhold::os
