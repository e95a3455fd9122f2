#!/bin/sh
# The designer program as a user meets it, under an X server (xvfb-run) with
# a window manager: the README command opens the sample's copy; a second
# start brings the first window back from the task bar and ends; the project
# opened last is opened again by a start without argument.
# Arguments: source folder, build folder, scratch folder.
set -u
src="$1"; build="$2"; work="$3"
. "$src/designer/program/xtests/xtest_helpers.sh"
rm -rf "$work"; mkdir -p "$work/config" "$work/runtime" "$work/out"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=detect_leaks=0 ZF_DESIGNER_BUILD="$build" ZF_OUT="$work/out"
fail() { echo "FAIL: $*"; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; exit 1; }
active() { crudini --get "$work/config/zefa4/settings.ini" 'Software\Tolvane Designs\Zefa4' ActiveProject 2>/dev/null; }
shot() { [ -n "${ZF_SCREENSHOT_DIR:-}" ] && import -window root "$ZF_SCREENSHOT_DIR/$1.png" 2>/dev/null; true; }

# 1. The README command, told to close once the window shows.
ZF_QUIT_AFTER_START=1 timeout 300 "$src/scripts/run-designer.sh" || fail "run-designer.sh ended with $?"
[ -f "$work/out/sample_report.zef" ] || fail "no copy of the sample"
cmp -s "$work/out/sample_report.zef" "$src/examples/sample/sample_report.zef" || fail "the copy differs"
case "$(active)" in
  "$work/out/sample_report.zef") ;;
  *) fail "ActiveProject is '$(active)'" ;;
esac

# 2. With a window manager: minimise, start again, the first comes back.
command -v openbox >/dev/null || { echo "openbox missing: the window-manager part is skipped"; echo "PASS"; exit 0; }
start_wm || fail "no window manager"
"$build/Zefa" "$work/out/sample_report.zef" >"$work/first.log" 2>&1 &
pid=$!
wid=$(window "^Zefa.* - ") || fail "no main window"
shot designer-main
xdotool windowminimize --sync "$wid" || fail "could not minimise"
# The second start hands over and ends by itself; one that stays (a second
# designer, or a wait with no end) is stopped by the time limit, which only
# stands against such a hang.
timeout 120 "$build/Zefa" "$work/out/sample_report.zef" >"$work/second.log" 2>&1
rc=$?
[ $rc -ne 124 ] || fail "the second start did not end"
[ $rc -eq 0 ] || fail "second start ended with $rc"
kill -0 $pid 2>/dev/null || fail "the first instance ended"
windows=$(xdotool search --onlyvisible --name "^Zefa.* - " 2>/dev/null | wc -l)
[ "$windows" -eq 1 ] || fail "$windows main windows"
back() {
  state=$(xprop -id "$wid" _NET_WM_STATE 2>/dev/null)
  ! echo "$state" | grep -q HIDDEN && [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]
}
wait_until back || fail "the first window is not back and active ($state)"
shot designer-raised

# 3. Closing keeps the project for the next start without argument.
xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
wait_until ended || fail "the window did not close"
wait $pid || fail "the first instance ended with $?"
[ "$(active)" = "$work/out/sample_report.zef" ] || fail "ActiveProject after close is '$(active)'"
"$build/Zefa" >"$work/third.log" 2>&1 &
pid=$!
name=""
titled() { name=$(xdotool search --onlyvisible --name "^Zefa.* - " getwindowname 2>/dev/null | head -1); [ -n "$name" ]; }
wait_until titled
[ "${name#* - }" = "$work/out/sample_report.zef" ] || fail "the start without argument shows '$name'"
kill -9 $pid
pid=""
echo "PASS"
