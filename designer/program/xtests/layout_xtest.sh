#!/bin/sh
# The working surface as a person arranges it, under an X server (xvfb-run
# at 1024x768, where a main window stored small at the corner docks the
# project tree on the left and floats the property panel beside the window
# when the tool windows have no place yet) with a window manager and
# real input: the property panel dragged onto the window's right side, the
# project tree floated by a double click on its title and hidden through
# Tools > Tool Windows, the Zoom toolbar taken out of the palette through
# Tools > Toolbars, and Execute Report moved from F9 to F8 in the
# preferences (Define 1 Key by its Alt+1, then F8, OK). Project > Exit
# saves; the settings file is read with crudini. A second start has the
# panel docked right, the tree hidden and the Zoom bar out of the palette
# (the menus' clicks bring them back, the tree is docked left), F8 executes
# and F9 does not.
# ZF_SCREENSHOT_DIR keeps a picture of each stage.
# Arguments: source folder, build folder, scratch folder.
set -u
src="$1"; build="$2"; work="$3"
. "$src/designer/program/xtests/xtest_helpers.sh"
shot_prefix="layout-"
begin_xtest layout crudini
# A main window of 600 x 440 at the screen's corner leaves room for one tool
# window beside it.
seed_main_window 0 0 600 440
ini="$work/config/zefa4/settings.ini"

# A value of the saved settings, under the program's root key.
setting() { crudini --get "$ini" "Software\\Tolvane Designs\\Zefa4${1:+\\$1}" "$2" 2>/dev/null; }
expect() {
  got=$(setting "$1" "$2")
  [ "$got" = "$3" ] || fail "$1 $2 is '$got', not '$3'"
}
start() {
  "$build/Zefa" "$project" >>"$work/zefa.log" 2>&1 &
  pid=$!
  main=$(window "^Zefa.* - ") || fail "no main window"
  wait_until steady "$main" || fail "the main window does not settle"
}
# Keys to the main window, one after the other: the program takes them in
# their order (a menu the first opens has the ones that follow). What they
# do is waited for where it shows.
keys() {
  xdotool windowactivate --sync "$main" key --clearmodifiers "$1"
  shift
  for k in "$@"; do xdotool key "$k"; done
}
# Tools > Tool Windows (the second item) > item N; Tools > Toolbars > item N.
tool_windows_item() { keys alt+t Down Right $(seq 2 "$1" | sed 's/.*/Down/') Return; }
toolbars_item() { keys alt+t Right $(seq 2 "$1" | sed 's/.*/Down/') Return; }
# Project > Exit, and the program ends by itself.
quit() {
  keys alt+p x
  wait_until ended || fail "Project > Exit did not end the program"
  wait $pid || fail "the program ended with $?"
  pid=""
}
# Docks the floating tool window NAME (a title pattern) by dragging its
# title, at X,Y of its client area, to the screen point TX,TY: the pointer
# goes there in eight steps, and before the button is let go the window must
# have come along (the dock area takes a window only where it has seen it
# move to). A gesture the program did not take for a drag leaves the window
# floating: then it is made again from the window's new place, until the
# window has docked or the time limit ($limit seconds, two minutes by default)
# ran out.
dock_by_title() {
  # Its own deadline: wait_until keeps its own in _end.
  _dock_end=$(( $(date +%s) + ${limit:-120} ))
  _limit=${limit:-120}
  while :; do
    _w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -z "$_w" ] && return 0
    client_geometry "$_w" || return 0
    _x1=$((gx + $2)); _y1=$((gy + $3))
    xdotool mousemove --sync $_x1 $_y1 mousedown 1
    for _i in 1 2 3 4 5 6 7 8; do
      xdotool mousemove --sync $((_x1 + ($4 - _x1) * _i / 8)) $((_y1 + ($5 - _y1) * _i / 8))
    done
    _wx=$(($4 - $2)); _wy=$(($5 - $3))
    limit=5
    wait_until _at_pointer "$_w"
    xdotool mouseup 1
    wait_until hidden "$1" && { limit=$_limit; return 0; }
    limit=$_limit
    [ "$(date +%s)" -ge "$_dock_end" ] && return 1
  done
}
_at_pointer() {
  client_geometry "$1" && [ $((gx - _wx)) -le 4 ] && [ $((_wx - gx)) -le 4 ] &&
    [ $((gy - _wy)) -le 4 ] && [ $((_wy - gy)) -le 4 ]
}

# 1. First start: the tree docked left, the panel floating beside.
stage="first-start"
start
panel=$(window "^Property Panel$") || fail "the property panel does not float on a first start"
shown "^Project Tree$" && fail "the project tree floats on a first start"
shot "first-start"

# 2. The panel, by its title, onto the main window's right edge.
stage="dock-right"
eval "$(xdotool getwindowgeometry --shell "$main")"
dock_by_title "^Property Panel$" 60 9 $((X + WIDTH - 12)) $((Y + HEIGHT / 2)) ||
  fail "the property panel still floats"
shot "docked-right"

# 3. The tree floated by a double click on its title, then hidden.
stage="float-and-hide"
xdotool windowactivate --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + 13)) $((Y + 8)) click --repeat 2 --delay 80 1
window "^Project Tree$" >/dev/null || fail "the project tree does not float"
tool_windows_item 2
gone "^Project Tree$" || fail "Tool Windows > Project Tree did not hide it"

# 4. The Zoom bar (second in Tools > Toolbars) out of the palette.
stage="toolbar"
toolbars_item 2
shot "changed"

# 5. Execute Report: F9 becomes F8 in the preferences.
stage="preferences"
keys alt+e e
prefs=$(window "^Preferences$") || fail "no Preferences"
xdotool windowactivate --sync "$prefs" key End
# From the navigation list on into the page's grid; typing finds the row.
xdotool key Tab
xdotool type --delay 40 "Exec"
xdotool key alt+1
xdotool key F8
wait_until picture_steady "$prefs"
shot "preferences"
xdotool key Return
gone "^Preferences$" || fail "OK did not close the preferences"

stage="exit"
quit
expect "ToolWindows" LeftPanels ""
expect "ToolWindows" RightPanels "TPropertyPanelToolWindow"
expect "ToolWindows\\TProjectTreeToolWindow" Visible "0"
expect "Toolbars\\TZoomToolbar" DockedTo "+"
expect "Toolbars\\TProjectToolbar" DockedTo "DockPalette"
expect "ShortCuts" "Zefa@Execute Report" "119"
case ",$(setting Palette Docked)," in *,TZoomToolbar,*) fail "the Zoom bar is still in the palette" ;; esac

# 6. Started again: all of it came back.
stage="restart"
start
shot "restarted"
shown "^Property Panel$" && fail "the property panel floats again"
shown "^Project Tree$" && fail "the project tree shows again"
# F9, then Edit > Preferences: once Preferences shows, F9 has been taken,
# and had it executed the report, its modal Output Options would have had
# the keys that follow instead.
keys F9 alt+e e
prefs=$(window "^Preferences$") || fail "F9 still executes (no Preferences after it)"
shown "^Output Options$" && fail "F9 still executes"
xdotool windowactivate --sync "$prefs" key Escape
gone "^Preferences$" || fail "Escape did not close the preferences"
keys F8
options=$(window "^Output Options$") || fail "F8 does not execute"
xdotool windowactivate --sync "$options" key Escape
gone "^Output Options$" || fail "Output Options stays open"
# Hidden and floating: the menu shows it where it floated; its title
# dragged onto the window's left edge docks it there.
tool_windows_item 2
tree=$(window "^Project Tree$") || fail "Tool Windows > Project Tree did not show it"
eval "$(xdotool getwindowgeometry --shell "$main")"
dock_by_title "^Project Tree$" 60 9 $((X + 8)) $((Y + HEIGHT / 2)) ||
  fail "the project tree still floats"
# Floating and hidden: the menu puts it back into the palette.
toolbars_item 2
shot "restored"
quit
expect "ToolWindows\\TProjectTreeToolWindow" Visible "1"
expect "ToolWindows" LeftPanels "TProjectTreeToolWindow"
expect "ToolWindows" RightPanels "TPropertyPanelToolWindow"
expect "Toolbars\\TZoomToolbar" DockedTo "DockPalette"
expect "ShortCuts" "Zefa@Execute Report" "119"
echo "PASS"
