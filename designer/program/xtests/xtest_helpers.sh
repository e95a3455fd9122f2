# Helpers of the X tests that drive Zefa with real input (sourced; needs
# xdotool, xwininfo and xprop and, for shot, ImageMagick's import).

# Runs the command until it succeeds, polling every tenth of a second, for
# at most $limit seconds. The default of two minutes stands only against a
# hang: a start of the sanitizer build on a loaded machine can take more
# than one. False when the time ran out.
wait_until() {
  _end=$(( $(date +%s) + ${limit:-120} ))
  until "$@" 2>/dev/null; do
    [ "$(date +%s)" -ge "$_end" ] && return 1
    sleep 0.1
  done
}

# True when a visible window's name matches now.
shown() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
hidden() { ! shown "$1"; }

# The first visible window whose name matches, once there is one.
window() {
  wait_until shown "$1" || return 1
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1
}

# True once no visible window's name matches.
gone() { wait_until hidden "$1"; }

# True while the program under test ($pid) runs.
running() { kill -0 "$pid" 2>/dev/null; }
ended() { ! running; }

# True when window W is mapped and viewable.
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }

# The client area of window W on the screen: gx gy gw gh.
client_geometry() {
  _info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  gx=$(echo "$_info" | sed -n 's/.*Absolute upper-left X: *//p')
  gy=$(echo "$_info" | sed -n 's/.*Absolute upper-left Y: *//p')
  gw=$(echo "$_info" | sed -n 's/.*Width: *//p')
  gh=$(echo "$_info" | sed -n 's/.*Height: *//p')
}

# Window W with its window manager's frame: fx fy fw fh (the frame extents
# the window manager publishes; none for an undecorated window).
frame_geometry() {
  client_geometry "$1" || return 1
  set -- $(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  fx=$((gx - ${1:-0})); fy=$((gy - ${3:-0}))
  fw=$((gw + ${1:-0} + ${2:-0})); fh=$((gh + ${3:-0} + ${4:-0}))
}

# True when window W's place and size stay the same for a fifth of a second
# (the window manager and the program are done placing it).
steady() {
  client_geometry "$1" || return 1
  _was="$gx $gy $gw $gh"
  sleep 0.2
  client_geometry "$1" && [ "$_was" = "$gx $gy $gw $gh" ]
}

# True when the window manager shows window W maximised.
maximised() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q "MAXIMIZED_HORZ"; }

# Window W's place in the window manager's stacking order, bottom first.
stacking_index() {
  _hex=$(printf '0x%x' "$1")
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr ',' '\n' | tr -d ' ' | grep -n -x "$_hex" | cut -d: -f1
}

# A click at X,Y inside window W's client area.
click() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
}

# A press and release at X,Y of window W's client area as xwininfo places it
# (click above goes by xdotool's geometry, which counts a decorated window's
# frame twice; the older tests' places are measured with it).
click_client() {
  client_geometry "$1" || return 1
  xdotool mousemove --sync $((gx + $2)) $((gy + $3)) click 1
}

# A left-button drag from X1,Y1 of window W1's client area to X2,Y2 of W2's
# at a hand's pace (twenty steps a twentieth of a second apart), so that a
# drag and drop session starts and both ends see the way. A seventh argument
# names a modifier key held all along (ctrl).
drag_client() {
  client_geometry "$1" || return 1
  _x1=$((gx + $2)); _y1=$((gy + $3))
  client_geometry "$4" || return 1
  _x2=$((gx + $5)); _y2=$((gy + $6))
  xdotool mousemove --sync $_x1 $_y1
  [ -n "${7:-}" ] && xdotool keydown "$7"
  xdotool mousedown 1
  for _i in $(seq 1 20); do
    xdotool mousemove --sync $((_x1 + (_x2 - _x1) * _i / 20)) $((_y1 + (_y2 - _y1) * _i / 20)) sleep 0.05
  done
  xdotool mouseup 1
  [ -n "${7:-}" ] && xdotool keyup "$7"
  true
}

# The X server time of the last input the program took in window W: Qt
# keeps it in _NET_WM_USER_TIME, on the window W names in
# _NET_WM_USER_TIME_WINDOW where the window manager asks for one.
user_time() {
  _tw=$(xprop -id "$1" _NET_WM_USER_TIME_WINDOW 2>/dev/null | sed -n 's/.*# *//p')
  xprop -id "${_tw:-$1}" _NET_WM_USER_TIME 2>/dev/null | sed -n 's/.* = *//p'
}

# Drags window W by the point X,Y of its client area (its title) by DX,DY
# (both at least 0) in eight steps with the button held all along. The
# press waits until the program has taken it in, and each step until the
# window has come along (within 4 pixels of where the pointer took it), for
# at most $limit seconds (two minutes by default) each: a program that a loaded
# machine leaves without a time slice takes the whole gesture late but in
# order. The button is never let go early: a release and a new press made
# while the program has not yet read the first would be read after it, the
# new press then landing beside the moved window. False when the program
# did not take the press, or the window did not follow, in time.
drag_window() {
  client_geometry "$1" || return 1
  _wx=$gx; _wy=$gy
  xdotool mousemove --sync $((_wx + $2)) $((_wy + $3))
  _pressed_at=$(user_time "$1")
  xdotool mousedown 1
  if ! wait_until _took_press "$1"; then
    xdotool mouseup 1
    echo "the program did not take the press on window $1 (its input time stays ${_pressed_at:-unset})"
    return 1
  fi
  for _step in 1 2 3 4 5 6 7 8; do
    _sx=$(($4 * _step / 8)); _sy=$(($5 * _step / 8))
    _px=$((_wx + $2 + _sx)); _py=$((_wy + $3 + _sy)); _polls=0
    xdotool mousemove --sync $_px $_py
    if ! wait_until _came_along_nudged "$1"; then
      xdotool mouseup 1
      echo "window $1 did not follow step $_step of the drag: at $gx,$gy from $_wx,$_wy"
      return 1
    fi
  done
  xdotool mouseup 1
}
_took_press() { _now=$(user_time "$1") && [ -n "$_now" ] && [ "$_now" != "$_pressed_at" ]; }
_came_along() {
  client_geometry "$1" && [ $((gx - _wx)) -ge $((_sx - 4)) ] && [ $((gy - _wy)) -ge $((_sy - 4)) ]
}
# A hand never holds the pointer dead still: while the window has not come
# along, the pointer stirs by a pixel and back about once a second. A program
# that only starts its move on the motion that crosses the drag distance, or
# whose move began (a window manager's grab) after the step's one motion had
# gone by, waits for a next motion that a single event per step never sends.
_came_along_nudged() {
  _came_along "$1" && return 0
  _polls=$((_polls + 1))
  if [ $((_polls % 10)) -eq 0 ]; then
    xdotool mousemove --sync $((_px + 1)) $((_py + 1))
    xdotool mousemove --sync $_px $_py
  fi
  return 1
}

# True when file F is newer than file G.
newer() { [ "$1" -nt "$2" ]; }

# True when window W shows the same pixels twice a fifth of a second apart
# (the program has painted what it last did); true without ImageMagick.
picture_steady() {
  command -v import >/dev/null 2>&1 || return 0
  _before=$(import -window "$1" rgb:- 2>/dev/null | md5sum)
  sleep 0.2
  [ "$(import -window "$1" rgb:- 2>/dev/null | md5sum)" = "$_before" ]
}

# The whole screen into $ZF_SCREENSHOT_DIR/<shot_prefix>NAME.png when that is set.
shot() { [ -n "${ZF_SCREENSHOT_DIR:-}" ] && import -window root "$ZF_SCREENSHOT_DIR/${shot_prefix:-}$1.png" 2>/dev/null; true; }

# Ends the test: what failed at which $stage, a picture, the program under
# test ($pid) killed.
fail() {
  echo "FAIL: $stage: $*"
  shot "failed-$stage"
  # What was on the screen, for a failure seen only in a log.
  for _w in $(xdotool search --name "." 2>/dev/null); do
    _state=$(xwininfo -id "$_w" 2>/dev/null | sed -n 's/.*Map State: *//p')
    echo "  window $_w \"$(xdotool getwindowname "$_w" 2>/dev/null)\" $_state $(xdotool getwindowgeometry "$_w" 2>/dev/null | tr '\n' ' ')"
  done
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
  exit 1
}

# A scratch folder $work with its own settings and runtime folders, the
# program's environment pointing there, the sample project copied to
# $work/out/NAME.zef ($project), the tools the test needs (the test passes
# as skipped without one) and a window manager that goes with the test.
# Arguments: name, tools.
begin_xtest() {
  rm -rf "$work"; mkdir -p "$work/config" "$work/runtime" "$work/out"
  chmod 700 "$work/runtime"
  # Whatever a stray key makes the program write lands in the scratch folder.
  cd "$work" || exit 1
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
  export ASAN_OPTIONS=detect_leaks=0
  project="$work/out/$1.zef"
  cp "$src/examples/sample/sample_report.zef" "$project"
  stage="start"
  pid=""
  shift
  for tool in openbox xdotool xwininfo xprop "$@"; do
    command -v $tool >/dev/null || { echo "$tool missing: the test is skipped"; echo "PASS"; exit 0; }
  done
  start_wm || fail "no window manager"
}

# Starts openbox ($wm, killed when the script ends) and waits until it has
# started: it runs its start-up command once it manages new windows (one
# mapped earlier, even after it published its check window, can stay
# unmanaged and unmapped). False when it did not start in time.
start_wm() {
  _started="$work/wm-started"
  rm -f "$_started"
  openbox --startup "touch $_started" >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null' EXIT
  wait_until test -e "$_started"
}

# Settings for a start with the main window where a test wants it (frame's
# corner X,Y, client W x H), tool windows not yet placed.
seed_main_window() {
  mkdir -p "$XDG_CONFIG_HOME/zefa4"
  printf '[Software\\Tolvane Designs\\Zefa4\\Editor]\nLeft=%s\nTop=%s\nWidth=%s\nHeight=%s\n' \
    "$1" "$2" "$3" "$4" >"$XDG_CONFIG_HOME/zefa4/settings.ini"
}
