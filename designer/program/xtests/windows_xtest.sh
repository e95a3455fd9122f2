#!/bin/sh
# Where the designer's windows open and how its tool windows behave, under
# an X server (xvfb-run at 1280x1024) with a window manager, read with
# xwininfo and xprop: first starts open the main window centred and whole on
# the screen and keep its place over a restart; a dialog opens over it and
# the preview centred, named after the report; with a small stored main
# window the tool windows float beside it, mapped on every start, transient
# for it and above it once it is maximised, movable by their title; the
# maximised state and their places come back after a restart.
# ZF_SCREENSHOT_DIR keeps a picture of each stage.
# Arguments: source folder, build folder, scratch folder.
set -u
src="$1"; build="$2"; work="$3"
. "$src/designer/program/xtests/xtest_helpers.sh"
shot_prefix="windows-"
begin_xtest windows crudini
ini="$work/config/zefa4/settings.ini"
screen_w=1280 screen_h=1024

setting() { crudini --get "$ini" "Software\\Tolvane Designs\\Zefa4\\$1" "$2" 2>/dev/null; }
start() {
  "$build/Zefa" "$project" >>"$work/zefa.log" 2>&1 &
  pid=$!
  main=$(window "^Zefa.* - ") || fail "no main window"
  wait_until mapped "$main" || fail "the main window is not mapped"
  wait_until steady "$main" || fail "the main window does not settle"
}
# Alt+F4 through the window manager: the program saves and ends.
quit() {
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
  wait_until ended || fail "Alt+F4 did not end the program"
  wait $pid || fail "the program ended with $?"
  pid=""
}
# Frame whole on the screen.
on_screen() {
  frame_geometry "$1" || fail "no geometry of $2"
  [ $fx -ge 0 ] && [ $fy -ge 0 ] && [ $((fx + fw)) -le $screen_w ] && [ $((fy + fh)) -le $screen_h ] ||
    fail "$2 is not whole on the screen: ${fw}x${fh}+${fx}+${fy}"
}
# Frame of $1 centred within $3 pixels over the rectangle X Y W H that follows.
centred_over() {
  frame_geometry "$1" || fail "no geometry of $2"
  dx=$(( (fx + fw / 2) - ($4 + $6 / 2) )); dy=$(( (fy + fh / 2) - ($5 + $7 / 2) ))
  [ ${dx#-} -le $3 ] && [ ${dy#-} -le $3 ] || fail "$2 is off centre by $dx,$dy: ${fw}x${fh}+${fx}+${fy}"
}
# A floating tool window, mapped, transient for the main window, whole on the
# screen and beside the main window.
floating_ok() {
  w=$(window "^$1\$") || fail "$1 does not float"
  wait_until mapped "$w" || fail "$1 is ticked but not mapped"
  xprop -id "$w" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$main")" || fail "$1 is not transient for the main window"
  on_screen "$w" "$1"
}

# 1. First starts: the main window centred, a share of the screen, whole;
#    its place kept over a restart; a dialog over it.
for run in 1 2; do
  stage="first-start-$run"
  rm -rf "$work/config"; mkdir -p "$work/config"
  start
  shot "$stage"
  on_screen "$main" "the main window"
  [ $fw -ge $((screen_w * 3 / 4)) ] && [ $fh -ge $((screen_h * 3 / 4)) ] || fail "the main window is small: ${fw}x${fh}"
  centred_over "$main" "the main window" 24 0 0 $screen_w $screen_h
  first="$fx $fy $fw $fh"
  hidden "^Property Panel$" && hidden "^Project Tree$" || fail "a tool window floats over the page"
  quit
  [ "$(setting Editor Left) $(setting Editor Top)" = "$fx $fy" ] || fail "stored $(setting Editor Left),$(setting Editor Top), not $fx,$fy"
  stage="restart-$run"
  start
  frame_geometry "$main"
  [ "$fx $fy $fw $fh" = "$first" ] || fail "the main window moved: $fx $fy $fw $fh, was $first"
  [ $run -eq 2 ] && {
    stage="dialog"
    xdotool windowactivate --sync "$main" key --clearmodifiers alt+e e
    prefs=$(window "^Preferences$") || fail "no Preferences"
    wait_until steady "$prefs"
    shot "$stage"
    on_screen "$prefs" "Preferences"
    centred_over "$prefs" "Preferences" 24 $fx $fy $fw $fh
    xdotool windowactivate --sync "$prefs" key Escape
    gone "^Preferences$" || fail "Escape did not close Preferences"
  }
  quit
done

# 2. Tool windows beside a small main window, three first starts: ticked
#    means mapped, every time.
for run in 1 2 3; do
  stage="floating-$run"
  rm -rf "$work/config"; mkdir -p "$work/config"
  seed_main_window 0 0 760 560
  start
  on_screen "$main" "the main window"
  floating_ok "Property Panel"; panel=$w
  floating_ok "Project Tree"; tree=$w
  frame_geometry "$main"; main_right=$((fx + fw))
  frame_geometry "$panel"
  [ $fx -ge $main_right ] || fail "the property panel covers the main window (at $fx, the window ends at $main_right)"
  shot "$stage"
  [ $run -lt 3 ] && quit
done

# 3. Moved by its title, above the maximised main window, all of it back
#    after a restart.
stage="move"
wait_until steady "$panel" || fail "the property panel does not settle"
client_geometry "$panel"; was_x=$gx; was_y=$gy
why=$(drag_window "$panel" 60 8 120 80) || fail "the property panel did not move with its title: $why"
moved() { client_geometry "$panel" && [ $((gx - was_x)) -ge 100 ] && [ $((gy - was_y)) -ge 60 ]; }
wait_until moved || fail "the property panel went back after its drag: $gx,$gy from $was_x,$was_y"
wait_until steady "$panel"
shown "^Property Panel$" || fail "the property panel docked instead of moving"
client_geometry "$panel"; panel_at="$gx $gy"

stage="maximise"
frame_geometry "$main"
xdotool mousemove --sync $((fx + fw / 2)) $((fy + 8)) click --repeat 2 --delay 80 1
wait_until maximised "$main" || fail "a double click on the title did not maximise"
wait_until steady "$main"
above() { [ "$(stacking_index "$1")" -gt "$(stacking_index "$main")" ]; }
for w in $panel $tree; do
  mapped "$w" || fail "a tool window was unmapped by maximising"
  wait_until above "$w" || fail "a tool window is behind the maximised main window"
done
shot "$stage"
quit
[ "$(setting Editor State)" = "1" ] || fail "the maximised state was not stored"

stage="restart-maximised"
start
wait_until maximised "$main" || fail "the main window is not maximised again"
floating_ok "Property Panel"; panel=$w
floating_ok "Project Tree"; tree=$w
client_geometry "$panel"
[ "$gx $gy" = "$panel_at" ] || fail "the property panel is at $gx $gy, not $panel_at"
for w in $panel $tree; do wait_until above "$w" || fail "a tool window is behind the main window"; done
shot "$stage"

# 4. The preview: centred on the screen, named after the report.
stage="preview"
xdotool windowactivate --sync "$main" key --clearmodifiers F9
options=$(window "^Output Options$") || fail "no Output Options"
xdotool windowactivate --sync "$options" key Return
preview=$(window "^Report1$") || fail "no preview named after the report"
wait_until steady "$preview"
shot "$stage"
on_screen "$preview" "the preview"
centred_over "$preview" "the preview" 24 0 0 $screen_w $screen_h
xdotool windowactivate --sync "$preview" key --clearmodifiers alt+F4
gone "^Report1$" || fail "the preview stays open"
quit
[ "$(setting Editor State)" = "1" ] || fail "the maximised state was lost"
echo "PASS"
