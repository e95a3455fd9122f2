# Helpers of the X tests that drive Zefa with real input (sourced; needs
# xdotool and, for shot, ImageMagick's import).

# The first visible window whose name matches, within about thirty seconds
# (a sanitizer build on a busy machine starts slowly).
window() {
  for i in $(seq 1 150); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}

# True once no visible window's name matches, within about thirty seconds.
gone() {
  for i in $(seq 1 150); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  return 1
}

# True when a visible window's name matches now.
shown() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }

# A click at X,Y inside window W's client area.
click() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
  sleep 0.2
}

# The whole screen into $ZF_SCREENSHOT_DIR/<shot_prefix>NAME.png when that is set.
shot() { [ -n "${ZF_SCREENSHOT_DIR:-}" ] && import -window root "$ZF_SCREENSHOT_DIR/${shot_prefix:-}$1.png" 2>/dev/null; true; }

# Ends the test: what failed at which $stage, a picture, the program under
# test ($pid) killed.
fail() {
  echo "FAIL: $stage: $*"
  shot "failed-$stage"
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
  for tool in openbox xdotool "$@"; do
    command -v $tool >/dev/null || { echo "$tool missing: the test is skipped"; echo "PASS"; exit 0; }
  done
  openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null' EXIT
}
