// The parts of the X11 back end that need no X server: what it says without an X11 display, decoding window
// properties (window classes, titles in each encoding, frame extents) into frames and requests, display identities
// from EDID blocks, and the wait for a window manager to restore a window that leaves maximized or full screen (on
// virtual time).

#include "edid.h"
#include "restore_wait.h"
#include "tarnhold/os/x11/x11_session.h"
#include "window_manager_patience.h"
#include "x11_connection.h"
#include "x11_properties.h"

#include "tarnhold/os/sim/manual_loop.h"
#include "tarnhold/os/sim/virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace tarnhold::os {
namespace {

using ::testing::HasSubstr;

// Sets (or, with nullptr, clears) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(X11SessionOpen, WithoutAnX11DisplayItSaysThatAnX11SessionIsNeeded) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* sessionType;
    const char* says;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "no X11 display is set (DISPLAY is not set)"},
      {"", nullptr, "x11", "no X11 display is set (DISPLAY is not set)"},
      {nullptr, "wayland-0", nullptr, "this is a Wayland session without an X11 display"},
      {nullptr, nullptr, "wayland", "this is a Wayland session without an X11 display"},
      {":65000", nullptr, nullptr, "cannot connect to the X11 display \":65000\""},
  };
  VirtualClock clock;
  ManualLoop loop(clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedEnv type("XDG_SESSION_TYPE", c.sessionType);
    X11Session::Opened opened = X11Session::open(loop);
    EXPECT_FALSE(opened.session);
    EXPECT_THAT(opened.error, HasSubstr("Tarnhold needs an X11 session: "));
    EXPECT_THAT(opened.error, HasSubstr(c.says));
  }
}

TEST(X11TitleText, EachEncodingATitleMayComeInBecomesUtf8) {
  using enum TextEncoding;
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  };
  const Case cases[] = {
      // STRING: Latin-1.
      {"Notes", latin1, "Notes"},
      {"Caf\xe9", latin1, "Caf\xc3\xa9"},
      // UTF8_STRING: kept; malformed sequences replaced.
      {"Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x9d", utf8, "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x9d"},
      {"a\xff"
       "b",
       utf8,
       "a\xef\xbf\xbd"
       "b"},
      {"\xc3", utf8, "\xef\xbf\xbd"},
      {"\xed\xa0\x80", utf8, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // an encoded surrogate
      {"\xc0\xaf", utf8, "\xef\xbf\xbd\xef\xbf\xbd"},                  // an overlong form
      // COMPOUND_TEXT as xterm writes "Report … — vim main.cpp": the ellipsis from JIS X 0208, the dash in a UTF-8
      // segment.
      {"Report \x1b$(B!D\x1b(B \x1b%G\xe2\x80\x94\x1b%@ vim main.cpp", compoundText,
       "Report \xe2\x80\xa6 \xe2\x80\x94 vim main.cpp"},
      // Latin-1 until something else is designated.
      {"Caf\xe9", compoundText, "Caf\xc3\xa9"},
      // The ISO 8859 parts' upper halves: Greek, Cyrillic, Romanian, Thai, then Latin-1 again.
      {"\x1b-F\xe1\xe2 \x1b-L\xd4\xd0 \x1b-f\xaa\xde \x1b-T\xa1 \x1b-A\xe9", compoundText,
       "\xce\xb1\xce\xb2 \xd0\xb4\xd0\xb0 \xc8\x98\xc8\x9a \xe0\xb8\x81 \xc3\xa9"},
      // Two-byte sets in either half (GB 2312, KS C 5601) and the Japanese kana.
      {"\x1b$)A\xb0\xa1\x1b$(C0!\x1b)I\xb1", compoundText, "\xe5\x95\x8a\xea\xb0\x80\xef\xbd\xb1"},
      // A UTF-8 segment leaves the designations as they were; one left open runs to the end.
      {"\x1b-F\x1b%Ga\x1b%@\xe1", compoundText, "a\xce\xb1"},
      {"\x1b%G\xe2\x80\x94 end", compoundText, "\xe2\x80\x94 end"},
      // An extended segment naming its encoding (Big5).
      {"\x1b%/2\x80\x89"
       "big5-0\x02\xa4\x40",
       compoundText, "\xe4\xb8\x80"},
      // Direction changes are dropped.
      {"\x9b"
       "2]abc\x9b]",
       compoundText, "abc"},
      // What cannot be read becomes U+FFFD: a set not known, half a character, a C1 control, an unfinished escape.
      {"\x1b$(G!!\x1b(Bx", compoundText, "\xef\xbf\xbdx"},
      {"\x1b$)A\xb0", compoundText, "\xef\xbf\xbd"},
      {"a\x85"
       "b",
       compoundText,
       "a\xef\xbf\xbd"
       "b"},
      {"ab\x1b$", compoundText, "ab\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(titleText(c.bytes, c.encoding), c.text) << c.bytes;
}

PropertyValue bytesValue(const std::string& bytes, std::uint32_t type = 31 /* STRING */) {
  return PropertyValue{type, 8, bytes};
}

TEST(X11Properties, WindowClassesAreReadWithinTheirLength) {
  struct Case {
    std::string bytes;
    std::string instance;
    std::string windowClass;
  };
  const Case cases[] = {
      {"", "", ""},
      {std::string("xlogo\0XLogo\0", 12), "xlogo", "XLogo"},
      {std::string("Inst\0Cls", 8), "Inst", "Cls"},
      {"abcd", "abcd", ""},
      {std::string("\0\0", 2), "", ""},
      {std::string("a\0B\0junk", 9), "a", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const std::optional<WindowClass> cls = windowClassOf(bytesValue(c.bytes));
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->instance, c.instance);
    EXPECT_EQ(cls->windowClass, c.windowClass);
  }
  // Missing, or not text.
  EXPECT_FALSE(windowClassOf(PropertyValue{}));
  const std::uint32_t word = 0x41414141;
  EXPECT_FALSE(windowClassOf(PropertyValue{31, 32, std::string_view(reinterpret_cast<const char*>(&word), 4)}));
}

PropertyValue cardinals(const std::vector<std::uint32_t>& v) {
  return PropertyValue{6 /* CARDINAL */, 32,
                       std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(std::uint32_t))};
}

TEST(X11Properties, FrameExtentsBeyondXsRangeCountAsNone) {
  const std::vector<std::uint32_t> plain{1, 2, 20, 3};
  const std::vector<std::uint32_t> largest{kMaxFrameExtent, 0, 0, kMaxFrameExtent};
  const std::vector<std::uint32_t> negative{0xFFFFFFFF, 0, 0, 0};
  const std::vector<std::uint32_t> huge{0, 0x80000000, 0, 0};
  const std::vector<std::uint32_t> shortList{1, 2, 3};
  EXPECT_EQ(frameExtentsOf(cardinals(plain)), (FrameExtents{1, 2, 20, 3}));
  EXPECT_EQ(frameExtentsOf(cardinals(largest)), (FrameExtents{32767, 0, 0, 32767}));
  for (const auto* v : {&negative, &huge, &shortList}) EXPECT_EQ(frameExtentsOf(cardinals(*v)), FrameExtents{});
  EXPECT_EQ(frameExtentsOf(PropertyValue{}), FrameExtents{});
}

TEST(X11Properties, FramesAddDecorationsAndLeaveOutShadowsThatFit) {
  struct Case {
    const char* what;
    ClientGeometry client;
    FrameExtents net, gtk;
    Rect frame;
  };
  const Case cases[] = {
      {"decorated", {101, 120, 300, 200, 0}, {1, 1, 20, 1}, {}, {100, 100, 302, 221}},
      {"with a border", {102, 122, 300, 200, 2}, {0, 0, 20, 0}, {}, {100, 100, 304, 224}},
      {"client-side shadows", {100, 100, 340, 240, 0}, {}, {20, 20, 10, 30}, {120, 110, 300, 200}},
      {"shadows larger than the window", {100, 100, 300, 200, 0}, {1, 1, 20, 1}, {200, 200, 0, 0}, {99, 80, 302, 221}},
      {"negative shadows", {100, 100, 300, 200, 0}, {}, {-5, 0, 0, 0}, {100, 100, 300, 200}},
      {"at the corners of X's range",
       {-32768, 32767, 65535, 65535, 65535},
       {kMaxFrameExtent, 0, 0, 0},
       {},
       {-32768.0 - 65535 - 32767, 32767.0 - 65535, 65535.0 * 3 + 32767, 65535.0 * 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowGeometry g = windowGeometry(c.client, c.net, c.gtk);
    EXPECT_EQ(g.frame, c.frame);

    // The frame written back asks for the window manager's frame corner and the client size it has now.
    const std::optional<MoveResizeRequest> r = moveResizeRequest(g, g.frame.origin(), g.frame.size());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->move && r->resize);
    const std::int64_t corner = std::int64_t{c.client.x} - c.client.border - (g.extents.left + g.gtk.left);
    if (corner >= -32768 && corner <= 32767 && c.client.width <= 32767) {
      EXPECT_EQ(r->x, corner);
      EXPECT_EQ(r->width, c.client.width);
    }
  }
}

TEST(X11Properties, RequestsStayInXsRangeAndRefuseValuesThatAreNoNumbers) {
  const WindowGeometry g = windowGeometry({101, 120, 300, 200, 0}, {1, 1, 20, 1}, {});
  const std::optional<MoveResizeRequest> far = moveResizeRequest(g, Point{1e12, -1e12}, Size{1e12, -5});
  ASSERT_TRUE(far);
  EXPECT_EQ(far->x, 32767);
  EXPECT_EQ(far->y, -32768);
  EXPECT_EQ(far->width, 32767u);
  EXPECT_EQ(far->height, 1u);
  const std::optional<MoveResizeRequest> sizeOnly = moveResizeRequest(g, std::nullopt, Size{102, 121});
  ASSERT_TRUE(sizeOnly);
  EXPECT_FALSE(sizeOnly->move);
  EXPECT_EQ(sizeOnly->width, 100u);
  EXPECT_EQ(sizeOnly->height, 100u);
  EXPECT_FALSE(moveResizeRequest(g, Point{NAN, 0}, std::nullopt));
  EXPECT_FALSE(moveResizeRequest(g, std::nullopt, Size{1, INFINITY}));
}

TEST(X11Properties, SizeHintsFollowIcccmAndStayInXsRange) {
  // flags: 16 minimum, 32 maximum, 64 increments, 128 aspect, 256 base size.
  struct Case {
    const char* what;
    std::vector<std::uint32_t> hints;
    std::optional<ClientSizeHints> expected;
  };
  auto with = [](auto change) {
    ClientSizeHints h;
    change(h);
    return std::optional<ClientSizeHints>(h);
  };
  const std::uint32_t minusOne = 0xFFFFFFFF;
  const Case cases[] = {
      {"a terminal: minimum, increments, base",
       {16 | 64 | 256, 0, 0, 484, 316, 10, 17, 0, 0, 6, 13, 0, 0, 0, 0, 4, 4, 1},
       with([](ClientSizeHints& h) {
         h.minWidth = 10;
         h.minHeight = 17;
         h.baseWidth = 4;
         h.baseHeight = 4;
         h.hasBase = true;
         h.widthIncrement = 6;
         h.heightIncrement = 13;
       })},
      {"no base: the minimum stands in; no minimum: the base",
       {16 | 64, 0, 0, 0, 0, 10, 17, 0, 0, 6, 13, 0, 0, 0, 0},
       with([](ClientSizeHints& h) {
         h.minWidth = h.baseWidth = 10;
         h.minHeight = h.baseHeight = 17;
         h.widthIncrement = 6;
         h.heightIncrement = 13;
       })},
      {"a maximum below the minimum, increments of 0, a negative minimum",
       {16 | 32 | 64, 0, 0, 0, 0, minusOne, 50, 20, 10, 0, 0, 0, 0, 0, 0},
       with([](ClientSizeHints& h) {
         h.minHeight = h.baseHeight = 50;
         h.maxWidth = 20;
         h.maxHeight = 50;
       })},
      {"sizes beyond X's range",
       {16 | 256, 0, 0, 0, 0, 0x7FFFFFFF, 40000, 0, 0, 0, 0, 0, 0, 0, 0, 99999, 5},
       with([](ClientSizeHints& h) {
         h.minWidth = 32767;
         h.minHeight = 32767;
         h.baseWidth = 32767;
         h.baseHeight = 5;
         h.hasBase = true;
       })},
      {"aspect ratios; one with a denominator of 0 is left out",
       {128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 16, 0},
       with([](ClientSizeHints& h) { h.minAspect = 4.0 / 3.0; })},
      {"a minimum ratio above the maximum: none",
       {128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 9, 4, 3},
       with([](ClientSizeHints&) {})},
      {"fewer than 15 items", {16, 0, 0, 0, 0, 10, 10}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clientSizeHintsOf(cardinals(c.hints)), c.expected);
  }
  EXPECT_FALSE(clientSizeHintsOf(PropertyValue{}));
}

TEST(X11Properties, SizeHintsInFrameTermsAllowTheFrameOfAnAllowedClientSize) {
  // A terminal of 80 by 24 cells (484 x 316) with decorations of 1, 1, 20, 5.
  const std::vector<std::uint32_t> raw{16 | 64 | 256, 0, 0, 0, 0, 10, 17, 0, 0, 6, 13, 0, 0, 0, 0, 4, 4, 1};
  const std::optional<ClientSizeHints> client = clientSizeHintsOf(cardinals(raw));
  ASSERT_TRUE(client);
  const WindowGeometry g = windowGeometry({101, 120, 484, 316, 0}, {1, 1, 20, 5}, {});
  const SizeHints frame = frameSizeHints(*client, g);
  // Its own frame is allowed as it is; 5 pixels more in each direction are not a whole cell.
  EXPECT_EQ(frame.allowedSize({486, 341}), (tarnhold::Size{486, 341}));
  EXPECT_EQ(frame.allowedSize({491, 346}), (tarnhold::Size{486, 341}));
  EXPECT_EQ(frame.allowedSize({492, 354}), (tarnhold::Size{492, 354}));
  // The request for an allowed frame asks for a client size the client allows: 81 by 25 cells.
  const std::optional<MoveResizeRequest> r = moveResizeRequest(g, std::nullopt, Size{492, 354});
  ASSERT_TRUE(r);
  EXPECT_EQ((r->width - 4) % 6, 0u);
  EXPECT_EQ((r->height - 4) % 13, 0u);
}

// A base EDID block: header, manufacturer "DEL", product 0xA0C1, the given serial number, 2021, and the given
// descriptors (name 0xFC, serial text 0xFF).
std::array<std::uint8_t, 128> edidBlock(std::uint32_t serial, const char* name, const char* serialText) {
  std::array<std::uint8_t, 128> e{};
  const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(e.data(), header, 8);
  e[8] = 0x10;  // "DEL"
  e[9] = 0xAC;
  e[10] = 0xC1;
  e[11] = 0xA0;
  for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
  e[16] = 12;
  e[17] = 31;
  auto descriptor = [&](std::size_t at, std::uint8_t tag, const char* text) {
    e[at + 3] = tag;
    std::size_t i = 0;
    for (; text[i] != '\0' && i < 13; ++i) e[at + 5 + i] = static_cast<std::uint8_t>(text[i]);
    if (i < 13) e[at + 5 + i++] = 0x0A;
    for (; i < 13; ++i) e[at + 5 + i] = 0x20;
  };
  e[54] = 0x01;  // a detailed timing first, as real blocks have
  if (name != nullptr) descriptor(72, 0xFC, name);
  if (serialText != nullptr) descriptor(90, 0xFF, serialText);
  return e;
}

TEST(X11RestoreWait, EndsOnceTheStateIsGoneAndTwoReadingsOfTheFrameAgree) {
  // A window manager on virtual time: the window holds the state until `drops` seconds after it was asked to leave
  // it, and its frame takes each of `frames` at its time.
  const WindowGeometry before = windowGeometry({0, 20, 1920, 1060, 0}, {0, 0, 20, 0}, {});
  const WindowGeometry restored = windowGeometry({301, 220, 484, 316, 0}, {1, 1, 20, 1}, {});
  const WindowGeometry between = windowGeometry({1, 20, 1918, 1055, 0}, {1, 1, 20, 1}, {});
  struct Step {
    double at;
    WindowGeometry geometry;
  };
  struct Case {
    const char* what;
    std::optional<double> drops;
    std::vector<Step> frames;
    double endsBy;  // seconds of virtual time
    bool held;
    WindowGeometry ends;
  };
  const Case cases[] = {
      {"drops the state and restores the frame at once", 0.002, {{0.002, restored}}, 0.02, false, restored},
      {"drops the state and keeps the frame", 0.002, {}, 0.05, false, before},
      {"restores the frame a moment after dropping the state", 0.002, {{0.015, restored}}, 0.05, false, restored},
      {"restores the frame in two steps", 0.004, {{0.011, between}, {0.017, restored}}, 0.05, false, restored},
      {"restores the frame, then drops the state", 0.031, {{0.030, restored}}, 0.05, false, restored},
      {"takes its time", 0.443, {{0.440, restored}}, 0.47, false, restored},
      {"keeps the state", std::nullopt, {}, 0.5, true, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    const MonotonicTime asked = clock.now();
    auto read = [&]() {
      const double at = toSeconds(clock.now() - asked);
      StateReading r{!c.drops || at < *c.drops, before};
      for (const Step& step : c.frames) {
        if (at >= step.at) r.geometry = step.geometry;
      }
      return r;
    };
    // Read when the wait asks to, as the session's timers do, for at most 0.5 s.
    RestoreWait wait(before, asked);
    while (const std::optional<double> next = wait.take(read(), clock.now())) {
      const double left = 0.5 - clock.elapsed();
      if (left <= 0) break;
      clock.advance(std::min(*next, left));
    }
    EXPECT_LE(clock.elapsed(), c.endsBy);
    ASSERT_TRUE(wait.last());
    EXPECT_EQ(wait.last()->held, c.held);
    EXPECT_EQ(wait.last()->geometry.frame, c.ends.frame);
  }
}

TEST(X11WindowManagerPatience, WaitsOnWhileTheWindowManagerWorksUpToTheLongestWait) {
  struct Case {
    const char* what;
    int spellsWorking;  // quiet spells at whose end the window manager showed it worked
    bool behind;        // it left an earlier wait unanswered while working
    double givesUpAt;
  };
  const double quiet = WindowManagerPatience::kQuietSeconds;
  const Case cases[] = {
      {"idle: one quiet spell", 0, false, quiet},
      {"working for two spells, then idle", 2, false, 3 * quiet},
      {"working all along: the longest wait", 1000, false, WindowManagerPatience::kLongestSeconds},
      {"working but behind: one quiet spell", 1000, true, quiet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    WindowManagerPatience patience(clock.now(), c.behind);
    int spells = 0;
    for (;;) {
      clock.advanceTo(patience.nextCheck());
      if (!patience.keepWaiting(spells++ < c.spellsWorking, clock.now())) break;
    }
    EXPECT_NEAR(clock.elapsed(), c.givesUpAt, 1e-9);
    EXPECT_EQ(patience.waitedOn(), c.spellsWorking > 0 && !c.behind);
  }
}

TEST(X11Edid, AStableIdentifierAndTheProductName) {
  const auto a = edidBlock(0x1234, "DELL U2720Q", "ABC123");
  const auto info = parseEdid(a, "DP-1");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->productName, "DELL U2720Q");
  EXPECT_THAT(info->identifier,
              ::testing::MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
  // The same display on another connector keeps its identifier; another serial number gives another one.
  EXPECT_EQ(parseEdid(a, "HDMI-2")->identifier, info->identifier);
  EXPECT_NE(parseEdid(edidBlock(0x1235, "DELL U2720Q", "ABC123"), "DP-1")->identifier, info->identifier);
  EXPECT_NE(parseEdid(edidBlock(0x1234, "DELL U2720Q", "ABC124"), "DP-1")->identifier, info->identifier);
}

TEST(X11Edid, DisplaysWithoutSerialNumbersAreToldApartByConnector) {
  const auto plain = edidBlock(0, nullptr, nullptr);
  const auto left = parseEdid(plain, "DP-1");
  const auto right = parseEdid(plain, "DP-2");
  ASSERT_TRUE(left && right);
  EXPECT_NE(left->identifier, right->identifier);
  EXPECT_EQ(parseEdid(plain, "DP-1")->identifier, left->identifier);
  EXPECT_FALSE(left->productName);
}

TEST(X11Edid, BlocksThatAreNoEdidGiveNothing) {
  auto bad = edidBlock(1, "X", nullptr);
  bad[0] = 0x01;
  EXPECT_FALSE(parseEdid(bad, "DP-1"));
  const auto good = edidBlock(1, "X", nullptr);
  EXPECT_FALSE(parseEdid(std::span<const std::uint8_t>(good.data(), 127), "DP-1"));
  EXPECT_FALSE(parseEdid({}, "DP-1"));
}

TEST(X11Edid, PanelsOfTheMachineAreBuiltIn) {
  for (const char* c : {"eDP-1", "EDP1", "LVDS-1", "lvds", "DSI-1"}) EXPECT_TRUE(isBuiltInConnector(c)) << c;
  for (const char* c : {"DP-1", "HDMI-A-1", "VGA-1", "screen", "", "eD"}) EXPECT_FALSE(isBuiltInConnector(c)) << c;
}

}  // namespace
}  // namespace tarnhold::os
