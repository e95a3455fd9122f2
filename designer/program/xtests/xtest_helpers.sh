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

# The whole screen into $ZF_SCREENSHOT_DIR/NAME.png when that is set.
shot() { [ -n "${ZF_SCREENSHOT_DIR:-}" ] && import -window root "$ZF_SCREENSHOT_DIR/$1.png" 2>/dev/null; true; }
