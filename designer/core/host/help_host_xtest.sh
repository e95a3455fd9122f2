#!/bin/sh
# Help in a host application (help_host) under an X server with a window
# manager: F1 pressed on the designer opens the library's own page through
# the desktop (xdg-open, here a stand-in that notes what it is given) when
# the host installs no help; a host with a help of its own gets the topic,
# and nothing else opens.
# Arguments: source folder, build folder, scratch folder, the host program.
set -u
src="$1"; build="$2"; work="$3"; host="$4"
. "$src/designer/program/xtests/xtest_helpers.sh"
shot_prefix="help-host-"
begin_xtest help_host
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# Starts the host (its arguments follow) and waits for the designer.
start() {
  "$host" "$@" >>"$work/host.log" 2>&1 &
  pid=$!
  main=$(window "^Zefa") || fail "no designer window"
  wait_until steady "$main" || fail "the designer does not settle"
}
f1() { xdotool windowactivate --sync "$main" key --clearmodifiers F1; }
quit() {
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+x
  wait_until ended || fail "Alt+X did not close the designer"
  wait $pid || fail "the host ended with $?"
  pid=""
}
nonempty() { [ -s "$1" ]; }

stage="library-help"
start
f1
wait_until nonempty "$work/opened" || fail "F1 opened nothing"
shot "$stage"
page=$(head -1 "$work/opened")
case "$page" in
  file://*/help/Main_Screen.html) ;;
  *) fail "F1 opened '$page'" ;;
esac
[ -f "${page#file://}" ] || fail "the page $page does not exist"
quit

stage="host-help"
rm -f "$work/opened"
start --own-help "$work/topics"
f1
wait_until nonempty "$work/topics" || fail "the host's help was not asked"
shot "$stage"
[ "$(cat "$work/topics")" = "Main_Screen" ] || fail "the host was asked for '$(cat "$work/topics")'"
quit
[ ! -e "$work/opened" ] || fail "the library opened '$(cat "$work/opened")' beside the host's help"
echo "PASS"
