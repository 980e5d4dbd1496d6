# Sourced by the program's x11 test scripts that drive its tray icon and menu, after program_test_support.sh:
# the program started by start_program, its icon in the tray host, its open menus, the keys that walk them.
# Every step waits for a state it can see (the icon mapped, a menu open, a submenu open, the menus closed), never
# for a fixed time: on a loaded machine any step can take seconds.
# shellcheck shell=bash

# Starts the program; its standard error goes to $work/tarnhold.err.
start_program() {
  "$program" 2>"$work/tarnhold.err" &
  tarnhold=$!
  pids+=("$tarnhold")
}

# The program's windows as the server shows them: its tray icon is the one embedded in the tray (a child of
# trayer's, not of the root window); its menus and submenus are its other windows there, tooltips aside.
visible_windows() { xdotool search --all --onlyvisible --pid "$tarnhold" --name '' 2>/dev/null || true; }
tray_icon() {
  local w
  for w in $(visible_windows); do
    [[ "$(xwininfo -id "$w" -tree 2>/dev/null)" == *"Parent window id: "*"(the root window)"* ]] || echo "$w"
  done
}
# The icon is embedded and has its size: trayer has laid it out.
icon_ready() {
  local WIDTH=0 HEIGHT=0
  icon=$(first_line tray_icon) || return 1
  eval "$(xdotool getwindowgeometry --shell "$icon" 2>/dev/null)"
  [ "$WIDTH" -gt 1 ] && [ "$HEIGHT" -gt 1 ]
}

# Reads the program's open menus into `menus`.
menus=()
read_menus() {
  local w
  menus=()
  for w in $(visible_windows); do
    [ "$w" != "$icon" ] && [[ "$(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null)" != *TOOLTIP* ]] && menus+=("$w")
  done
  return 0
}
menus_open() { read_menus && [ "${#menus[@]}" -eq "$1" ]; }
fewer_menus_than() { read_menus && [ "${#menus[@]}" -lt "$1" ]; }
# Keys go to an open menu's window itself: Qt hands them to the innermost open menu, in order, whether or not
# the menu's keyboard grab has taken hold yet.
press() {
  [ "${#menus[@]}" -gt 0 ] || return 1
  # The key's release may find the menu gone (Return, Escape): xdotool then reports an X error, which is no
  # failure here; what the key did is read from the menus open afterwards.
  xdotool key --window "${menus[0]}" "$1" >/dev/null 2>&1 || true
}
# Escape closes the innermost menu; each is waited for before the next.
close_menus() {
  local tries open
  for tries in 1 2 3 4 5 6; do
    menus_open 0 && return 0
    open=${#menus[@]}
    press Escape
    wait_up_to 10 fewer_menus_than "$open"
  done
  menus_open 0
}
# Opens the menu with a left click on the tray icon; a click that opened nothing (the icon not yet where it was
# read, the program busy past the wait) is tried again, a half-open menu closed first. Clicks land left and right
# of the icon's middle by turns, half its width apart: Qt takes a press within 5 pixels and 400 ms of the last
# one for a double click, which does not open the menu, and a menu can close and the next click come that soon.
clicks=0
open_menu() {
  local attempt X Y WIDTH HEIGHT side
  for attempt in 1 2 3; do
    close_menus || continue
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    side=$((clicks % 2 == 0 ? -1 : 1))
    clicks=$((clicks + 1))
    xdotool mousemove $((X + WIDTH / 2 + side * (WIDTH / 4))) $((Y + HEIGHT / 2)) click 1
    wait_up_to 20 menus_open 1 && return 0
    echo "the menu did not open (attempt $attempt)"
  done
  return 1
}
# Walks the open menus with the keys, each waited for: every Right must open a submenu, Left and Escape close
# one, Return closes them all. `open` counts the menus open, and is the count the last key left when one failed.
walk() {
  local key
  for key in "$@"; do
    press "$key" || return 1
    case "$key" in
      Right) open=$((open + 1)) ;;
      Left | Escape) open=$((open - 1)) ;;
      Return) open=0 ;;
    esac
    if ! wait_up_to 20 menus_open "$open"; then
      echo "after $key the menus open are not $open"
      return 1
    fi
  done
}
# Opens the menu and walks it with the keys, the last of them choosing an item (Return). A walk that went wrong
# starts again from a closed menu (nothing was chosen yet).
menu() {
  local attempt open
  for attempt in 1 2 3; do
    open_menu || return 1
    open=1
    walk "$@" && [ "$open" -eq 0 ] && return 0
    echo "the walk through the menu went wrong (attempt $attempt)"
    close_menus
  done
  return 1
}
