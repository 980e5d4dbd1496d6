/*
 * Grabs global hotkeys on the X root window through xcb and reports each release of a grabbed
 * combination to the owning KeyGrabber's onRelease handler. open builds the connection and the
 * Impl, then setUp turns on XKB detectable auto-repeat, loads the key symbols and modifier bits,
 * and hooks the connection so drain runs on the main queue. grab turns a combination into every
 * keycode that carries its keysym and grabs each one with the lock variants. wanted_ keeps what
 * was asked for, held_ the X grabs made for it, and byKey_ maps presses back to combinations.
 * drain pairs presses with releases through pressed_, grabs everything again after a keyboard
 * change, and posts the release handlers to a later turn, guarded by alive_.
 */
#include "tarnhold/os/x11/x11_key_grabber.h"

#include "tarnhold/os/log.h"
#include "tarnhold/os/x11/x11_keys.h"
#include "x11_connection.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a field "explicit", which C++ reserves.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
// The macro is undefined right after the include, so it renames the field only inside the XKB
// header.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tarnhold::os {

namespace {

// Each awaited reply, and the sync after a batch of grabs, gets at most this long before it counts
// as unanswered.
constexpr double kReplySeconds = 2.0;

}  // namespace

class X11KeyGrabber::Impl {
 public:
  // Nothing is sent here; symbols_ stays null until setUp, so the destructor only frees it when
  // setUp ran.
  Impl(MainQueue& queue, std::unique_ptr<X11Connection> connection) : queue_(queue), x_(std::move(connection)) {}

  // The watch and the queued-events hook go first, so no drain can start while the grabs are being
  // removed.
  ~Impl() {
    watch_.reset();
    x_->onEventsQueued = nullptr;
    // Every variant of every held combination is ungrabbed, and the flush sends the requests
    // before the connection goes with x_.
    for (const auto& [combination, grabs] : held_) {
      for (const Grab& g : grabs) xcb_ungrab_key(c(), g.keycode, x_->root(), g.modifiers);
    }
    xcb_flush(c());
    if (symbols_ != nullptr) xcb_key_symbols_free(symbols_);
  }

  // The order matters: readModifiers looks keysyms up through symbols_, so the table must exist
  // before it runs.
  void setUp(KeyGrabber& owner) {
    owner_ = &owner;
    turnOnDetectableAutoRepeat();
    symbols_ = xcb_key_symbols_alloc(c());
    readModifiers();
    std::weak_ptr<bool> weak = alive_;
    // The hook may fire many times before the queue gets to it; drainPosted_ folds those calls
    // into one posted drain, and weak keeps that drain from running on a destroyed Impl.
    x_->onEventsQueued = [this, weak] {
      if (drainPosted_) return;
      drainPosted_ = true;
      queue_.post([this, weak] {
        if (weak.lock()) drain();
      });
    };
    // A readable socket drains directly; the posted path covers events xcb has already read into
    // its own queue, which leave nothing on the socket.
    watch_ = queue_.watchReadable(x_->fileDescriptor(), [this] { drain(); });
  }

  std::optional<std::string> grab(const KeyCombination& combination) {
    // A combination already wanted succeeds without a second grab, and only a grab that succeeded
    // is added to wanted_.
    if (wanted_.count(combination) > 0) return std::nullopt;
    if (std::optional<std::string> refusal = grabKeys(combination)) {
      Log::restore().error("key grab refused for key %d modifiers %d: %{public}s", combination.carbonKeyCode,
                           combination.carbonModifiers, *refusal);
      return refusal;
    }
    wanted_.insert(combination);
    return std::nullopt;
  }

  void ungrab(const KeyCombination& combination) {
    wanted_.erase(combination);
    releaseKeys(combination);
    // releaseKeys only queues the ungrabs; the flush sends them, even when nothing was held.
    xcb_flush(c());
  }

  // False when the server lacks XKB, refused the flag or did not answer in time.
  bool detectsAutoRepeat() const { return detectsAutoRepeat_; }

 private:
  // One grab exactly as it was sent, kept so that the ungrab names the same keycode and modifier
  // bits.
  struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
  };

  xcb_connection_t* c() const { return x_->xcb(); }

  // A held key then gives presses only, and one release when it goes up.
  void turnOnDetectableAutoRepeat() {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c(), &xcb_xkb_id);
    // Without XKB, or when enabling it fails, detectsAutoRepeat_ stays false and no XKB events are
    // selected.
    if (ext != nullptr && ext->present != 0) {
      auto use = x_->await<xcb_xkb_use_extension_reply_t>(
          xcb_xkb_use_extension(c(), XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), deadlineIn(kReplySeconds));
      if (use && use->supported != 0) {
        const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        auto flags = x_->await<xcb_xkb_per_client_flags_reply_t>(
            xcb_xkb_per_client_flags(c(), XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), deadlineIn(kReplySeconds));
        detectsAutoRepeat_ = flags && (flags->value & flag) != 0;
        // An XKB client learns of keyboard changes from XKB's own events.
        xkbFirstEvent_ = ext->first_event;
        // Map notifications about key symbols or the modifier map let drain notice a remap and
        // grab the keys again.
        const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const std::uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events(c(), XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
        xcb_flush(c());
      }
    }
    if (!detectsAutoRepeat_) Log::restore().error("no detectable auto-repeat: a held hotkey may fire repeatedly");
  }

  // Which modifier bits NumLock, Alt and Super sit on (Mod2, Mod1 and Mod4 on most keyboards).
  void readModifiers() {
    // The bits are cleared first, so a remap that moves a modifier leaves no stale bit behind.
    numLock_ = 0;
    alt_ = 0;
    super_ = 0;
    auto reply = x_->await<xcb_get_modifier_mapping_reply_t>(xcb_get_modifier_mapping(c()), deadlineIn(kReplySeconds));
    if (reply) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
      const int perModifier = reply->keycodes_per_modifier;
      // The rows run Shift, Lock, Control, then Mod1 to Mod5, so rows 3 to 7 are the ones that can
      // carry NumLock, Alt or Super.
      for (int modifier = 3; modifier < 8; ++modifier) {
        const auto bit = static_cast<std::uint16_t>(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
          // Keycodes are stored row by row, perModifier to a row; with perModifier 2, Mod2 (row 4)
          // holds entries 8 and 9, and a 0 marks an unused slot.
          const xcb_keycode_t keycode = codes[modifier * perModifier + i];
          if (keycode == 0) continue;
          for (int column = 0; column < 4; ++column) {
            const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols_, keycode, column);
            if (keysym == XK_Num_Lock) numLock_ |= bit;
            if (keysym == XK_Alt_L || keysym == XK_Alt_R) alt_ |= bit;
            if (keysym == XK_Super_L || keysym == XK_Super_R) super_ |= bit;
          }
        }
      }
    }
    // When no key carries Alt or Super, Mod1 and Mod4 are used; NumLock has no fallback, and 0
    // only adds duplicate variants, which the set in grabKeys removes.
    if (alt_ == 0) alt_ = XCB_MOD_MASK_1;
    if (super_ == 0) super_ = XCB_MOD_MASK_4;
  }

  // For example, kShift with kOption, Alt on Mod1, gives Shift (0x01) | Mod1 (0x08) = 0x09.
  std::uint16_t xModifiers(int carbon) const {
    std::uint16_t m = 0;
    if ((carbon & KeyCombination::kShift) != 0) m |= XCB_MOD_MASK_SHIFT;
    if ((carbon & KeyCombination::kControl) != 0) m |= XCB_MOD_MASK_CONTROL;
    if ((carbon & KeyCombination::kOption) != 0) m |= alt_;
    if ((carbon & KeyCombination::kCommand) != 0) m |= super_;
    return m;
  }

  // Caps Lock plus whichever bit NumLock sits on; drain takes these out of a press's state, so a
  // combination matches with the locks on or off.
  std::uint16_t lockMask() const { return static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock_); }

  // Several keycodes can carry one keysym and all are returned; the library hands back an
  // allocated list ended by XCB_NO_SYMBOL, freed here.
  std::vector<xcb_keycode_t> keycodesFor(xcb_keysym_t keysym) const {
    std::vector<xcb_keycode_t> out;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr) return out;
    for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k) out.push_back(*k);
    std::free(codes);
    return out;
  }

  // Returns a reason when the grab failed, having undone any partial grab; on success fills held_
  // and byKey_, but never touches wanted_.
  std::optional<std::string> grabKeys(const KeyCombination& combination) {
    const std::optional<std::uint32_t> keysym = keysymForCarbonKeyCode(combination.carbonKeyCode);
    const std::vector<xcb_keycode_t> keycodes = keysym ? keycodesFor(*keysym) : std::vector<xcb_keycode_t>{};
    if (keycodes.empty()) return std::string(kNoKeyReason);
    const std::uint16_t modifiers = xModifiers(combination.carbonModifiers);
    // The set drops duplicates: Control (0x04) with NumLock on Mod2 (0x10) gives 0x04, 0x14, 0x06
    // and 0x16, while with numLock_ 0 only 0x04 and 0x06 remain.
    std::set<std::uint16_t> variants;
    for (std::uint16_t lock : {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}}) {
      variants.insert(static_cast<std::uint16_t>(modifiers | lock));
      variants.insert(static_cast<std::uint16_t>(modifiers | lock | numLock_));
    }

    std::vector<Grab> grabs;
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : keycodes) {
      for (std::uint16_t variant : variants) {
        grabs.push_back(Grab{keycode, variant});
        // Checked requests keep each failure on its own cookie instead of turning it into an event
        // for drain.
        cookies.push_back(
            xcb_grab_key_checked(c(), 1, x_->root(), variant, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
    std::optional<std::string> refusal;
    if (!x_->sync(deadlineIn(kReplySeconds))) {
      // No answer: the errors, if any, are not waited for.
      for (const xcb_void_cookie_t& cookie : cookies) xcb_discard_reply(c(), cookie.sequence);
      refusal = kNoAnswerReason;
    } else {
      // Every answer is in, so these do not wait.
      for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c(), cookie)) {
          // The first error decides the reason: BadAccess means another client already holds that
          // key and modifiers.
          if (!refusal) refusal = error->error_code == XCB_ACCESS ? kTakenReason : kNoAnswerReason;
          std::free(error);
        }
      }
    }
    if (refusal) {
      // All or nothing: the variants that were granted go too.
      for (const Grab& g : grabs) xcb_ungrab_key(c(), g.keycode, x_->root(), g.modifiers);
      xcb_flush(c());
      return refusal;
    }
    held_[combination] = std::move(grabs);
    // The modifiers stored here lack the lock bits, matching a press's state once drain has masked
    // it; each keycode carrying the keysym leads to the same combination.
    for (xcb_keycode_t keycode : keycodes) byKey_[{keycode, modifiers}] = combination;
    return std::nullopt;
  }

  // Leaves wanted_ and pressed_ alone and does not flush; its callers flush.
  void releaseKeys(const KeyCombination& combination) {
    auto it = held_.find(combination);
    if (it == held_.end()) return;
    for (const Grab& g : it->second) xcb_ungrab_key(c(), g.keycode, x_->root(), g.modifiers);
    held_.erase(it);
    // Removes every keycode's entry for this combination, since one combination may have several.
    std::erase_if(byKey_, [&combination](const auto& entry) { return entry.second == combination; });
  }

  // The keys moved: the same combinations may now be other keycodes or other modifier bits.
  void grabAgain() {
    // Releasing first, with the old symbols and bits, makes each ungrab name exactly what was
    // grabbed; wanted_ is kept whole, so a combination whose new grab fails is tried again on the
    // next keyboard change.
    std::vector<KeyCombination> all(wanted_.begin(), wanted_.end());
    for (const KeyCombination& combination : all) releaseKeys(combination);
    // The table is rebuilt so that keycodesFor and readModifiers see the new map.
    xcb_key_symbols_free(symbols_);
    symbols_ = xcb_key_symbols_alloc(c());
    readModifiers();
    for (const KeyCombination& combination : all) {
      if (std::optional<std::string> refusal = grabKeys(combination)) {
        Log::restore().error("key grab lost after a keyboard change for key %d modifiers %d: %{public}s",
                             combination.carbonKeyCode, combination.carbonModifiers, *refusal);
      }
    }
    xcb_flush(c());
  }

  void drain() {
    // Cleared first, so events queued while this drain runs post another one.
    drainPosted_ = false;
    bool mappingChanged = false;
    std::vector<KeyCombination> released;
    while (xcb_generic_event_t* event = x_->nextEvent()) {
      // The mask clears the high bit that marks events sent by another client, so those are
      // handled the same way.
      switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
          const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
          // 0xff keeps the eight modifier bits and drops the pointer buttons; Control with NumLock
          // on Mod2 is state 0x14, which becomes 0x04 and matches the grab.
          const auto state = static_cast<std::uint16_t>(key->state & 0xff & ~lockMask());
          auto it = byKey_.find({key->detail, state});
          // Remembered by keycode, because the modifiers may already be up by the time the key is
          // released.
          if (it != byKey_.end()) pressed_[key->detail] = it->second;
          break;
        }
        case XCB_KEY_RELEASE: {
          const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
          // Only keys whose press matched a grab report a release; without detectable auto-repeat,
          // a held key sends release and press pairs, so each repeat fires.
          auto it = pressed_.find(key->detail);
          if (it != pressed_.end()) {
            released.push_back(it->second);
            pressed_.erase(it);
          }
          break;
        }
        case XCB_MAPPING_NOTIFY: {
          const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
          // Pointer button remaps do not move keys, so they need no new grabs.
          if (mapping->request != XCB_MAPPING_POINTER) mappingChanged = true;
          break;
        }
        default:
          // Every XKB event arrives with this one response type and carries xkbType in the same
          // place, so reading it through the map-notify layout works for any of them.
          if (xkbFirstEvent_ && event->response_type == *xkbFirstEvent_) {
            const std::uint8_t xkbType = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event)->xkbType;
            if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) mappingChanged = true;
          }
          break;
      }
      std::free(event);
    }
    // One new grab after the loop, however many mapping events came in this batch.
    if (mappingChanged) grabAgain();
    // Dropping the watch stops the drains driven by the socket; with watch_ null, the message is
    // logged only once.
    if (x_->broken() && watch_) {
      Log::restore().error("the hotkeys' X connection is gone; hotkeys no longer work");
      watch_.reset();
    }
    // Handlers run on a later turn, outside the reading of events.
    std::weak_ptr<bool> weak = alive_;
    KeyGrabber* owner = owner_;
    for (const KeyCombination& combination : released) {
      queue_.post([weak, owner, combination] {
        // The Impl is owned by its X11KeyGrabber, so a live alive_ also means owner still exists
        // when the handler runs.
        if (weak.lock() && owner->onRelease) owner->onRelease(combination);
      });
    }
  }

  MainQueue& queue_;
  std::unique_ptr<X11Connection> x_;
  KeyGrabber* owner_ = nullptr;
  xcb_key_symbols_t* symbols_ = nullptr;
  std::unique_ptr<FdWatch> watch_;
  std::uint16_t numLock_ = 0;
  std::uint16_t alt_ = XCB_MOD_MASK_1;
  std::uint16_t super_ = XCB_MOD_MASK_4;
  bool detectsAutoRepeat_ = false;
  // Set only when XKB events were selected, so without XKB no event is mistaken for one.
  std::optional<std::uint8_t> xkbFirstEvent_;
  bool drainPosted_ = false;
  // The combinations asked for; held_ has the X grabs in place for them.
  std::set<KeyCombination> wanted_;
  std::map<KeyCombination, std::vector<Grab>> held_;
  // (keycode, modifiers without the locks) of each grab, for the presses.
  std::map<std::pair<xcb_keycode_t, std::uint16_t>, KeyCombination> byKey_;
  // Keys pressed as a grabbed combination and not yet released.
  std::map<xcb_keycode_t, KeyCombination> pressed_;
  // Only weak copies are handed out; they expire when the Impl is destroyed, turning queued tasks
  // into no-ops.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

X11KeyGrabber::Opened X11KeyGrabber::open(MainQueue& mainQueue, const char* displayName) {
  Opened out;
  X11Connection::Opened connection = X11Connection::open(displayName);
  // On failure the grabber stays null and only the connection's error is returned.
  if (!connection.connection) {
    out.error = connection.error;
    return out;
  }
  auto impl = std::make_unique<Impl>(mainQueue, std::move(connection.connection));
  out.grabber.reset(new X11KeyGrabber(std::move(impl)));
  // setUp runs after the grabber exists, because the Impl keeps its address as the owner whose
  // onRelease it calls.
  out.grabber->impl_->setUp(*out.grabber);
  return out;
}

X11KeyGrabber::X11KeyGrabber(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11KeyGrabber::~X11KeyGrabber() = default;

std::optional<std::string> X11KeyGrabber::grab(const KeyCombination& combination) {
  return impl_->grab(combination);
}

void X11KeyGrabber::ungrab(const KeyCombination& combination) {
  impl_->ungrab(combination);
}

bool X11KeyGrabber::detectsAutoRepeat() const {
  return impl_->detectsAutoRepeat();
}

}  // namespace tarnhold::os
