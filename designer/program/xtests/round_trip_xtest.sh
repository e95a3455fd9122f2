#!/bin/sh
# A report's round trip as a person makes it, under an X server (xvfb-run at
# 1280x1024) with a window manager, driven by real pointer and key events:
# a text from the palette placed on the sample's page, its Text typed into
# the property panel, the report executed (F9) to a PDF through "Output
# Options", Ctrl+S, Alt+X; a second start prints the saved text again, gets
# an OnBeforePrint event compiled in the event editor, and prints what the
# event sets.
# ZF_SCREENSHOT_DIR keeps a picture of each stage.
# Arguments: source folder, build folder, scratch folder.
set -u
src="$1"; build="$2"; work="$3"
. "$src/designer/program/xtests/xtest_helpers.sh"
shot_prefix="round-trip-"
begin_xtest round_trip pdftotext
# The places below are those of a main window of 600 x 440 at the screen's
# corner, with the tool windows floating beside it.
seed_main_window 0 0 600 440

start() {
  "$build/Zefa" "$project" >>"$work/zefa.log" 2>&1 &
  pid=$!
  main=$(window "^Zefa.* - ") || fail "no main window"
  panel=$(window "^Property Panel$") || fail "no property panel"
  wait_until steady "$main" && wait_until steady "$panel" || fail "the windows do not settle"
  aside "$panel"
  tree=$(window "^Project Tree$") && aside "$tree"
}
# The clicks below go to places in the main window. A tool window that a
# start placed over it (seen once on a loaded machine: the property panel
# back in the screen's corner after the restart, where the clicks for the
# event editor landed on it) is moved beside it first, as a person would
# drag it out of the way, and the log says so.
aside() {
  frame_geometry "$main" || return 0
  _mx=$fx; _my=$fy; _mw=$fw; _mh=$fh
  frame_geometry "$1" || return 0
  [ $fx -ge $((_mx + _mw)) ] || [ $((fx + fw)) -le $_mx ] || [ $fy -ge $((_my + _mh)) ] || [ $((fy + fh)) -le $_my ] && return 0
  echo "note: window $1 at $fx,$fy covers the main window; moved beside it"
  xdotool windowmove --sync "$1" $((_mx + _mw + 20)) $fy
  wait_until steady "$1"
}
# F9, then in "Output Options": File, the name, the PDF format, OK.
execute_to() {
  xdotool windowactivate --sync "$main" key --clearmodifiers F9
  options=$(window "^Output Options$") || fail "no Output Options"
  # Alt+F only starts File's animated click (the button is let go a moment
  # later, and only then is the name field enabled); Space on the button it
  # focused clicks it at once, so the Tab after it finds the field enabled.
  xdotool windowactivate --sync "$options" key --clearmodifiers alt+f space
  xdotool key Tab ctrl+a
  xdotool type --delay 10 "$1"
  xdotool key Tab Tab
  xdotool type --delay 30 "Adobe"
  wait_until picture_steady "$options"
  shot "$stage-options"
  xdotool key Return
  gone "^Output Options$" || fail "Output Options stays open"
  pdf="$1"
  written() { [ -s "$pdf" ] && pdftotext "$pdf" - >/dev/null 2>&1; }
  wait_until written || fail "no PDF written"
}
quit() {
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+x
  wait_until ended || fail "Alt+X did not end the program"
  wait $pid || fail "the program ended with $?"
  pid=""
}

# 1. A text from the palette ("Standard", its first button after the arrow)
# on the page.
stage="place"
start
shot "$stage-first-start"
click "$main" 556 12
click "$main" 58 70
click "$main" 299 376
shot "$stage"

# 2. Its Text typed into the property panel.
stage="type-text"
click "$panel" 130 255
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "Typed in the round trip"
xdotool key Return
wait_until picture_steady "$panel"
shot "$stage"

# 3. Executed to a PDF that holds the typed text.
stage="execute"
execute_to "$work/out/first.pdf"
pdftotext "$work/out/first.pdf" - | grep -q "Typed in the round trip" || fail "the PDF lacks the typed text"
shot "$stage"

# 4. Saved and closed without a question.
stage="save"
before=$(sha256sum <"$project")
xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+s
saved() { [ "$(sha256sum <"$project")" != "$before" ]; }
wait_until saved || fail "Ctrl+S wrote nothing"
quit

# 5. Started again: the saved text prints.
stage="reopen"
start
shot "$stage"
execute_to "$work/out/second.pdf"
pdftotext "$work/out/second.pdf" - | grep -q "Typed in the round trip" || fail "the reopened project lacks the text"

# 6. An OnBeforePrint event for the text, compiled in the event editor.
stage="event"
click "$main" 309 382
click "$main" 158 107
click "$main" 102 163
xdotool type --delay 30 "OnBeforeP"
xdotool key Return
click "$main" 299 376
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "Text1.Text := 'Set by the event';"
click "$main" 105 306
# The box is titled by its kind and the window it is about.
box=$(window "^Information - Zefa") || fail "no box after Compile"
shot "$stage-compiled"
xdotool windowactivate --sync "$box" key Return
gone "^Information - Zefa" || fail "the compile box stays open"
execute_to "$work/out/third.pdf"
pdftotext "$work/out/third.pdf" - | grep -q "Set by the event" || fail "the event did not run (compile failed?)"
shot "$stage"
stage="event-saved"
before=$(sha256sum <"$project")
xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+s
wait_until saved || fail "Ctrl+S wrote nothing"
quit
echo "PASS"
