#!/bin/sh
# Texts with codes and where keys go, as a person meets them, under an X
# server (xvfb-run at 1280x1024) with a window manager and real input, on the
# "Orders by country" project (examples/make_orders_project) with the tool
# windows floating beside a main window of 1000 x 900:
# 1. the page header's "Page" + page-number macro clicked on the page, its
#    Text clicked in the property panel and left as it was (End, Space,
#    Backspace, Enter), saved: the file is byte-identical; "X" typed before
#    its plain part: the macro is kept;
# 2. after a click on a component on the page, typed letters rename nothing
#    and Ctrl+Right (the shortcut table's nudge) moves the component;
# 3. a data field dragged with Ctrl from the project tree onto the page
#    makes a data text.
# The saved projects are read with zf_project_components.
# ZF_SCREENSHOT_DIR keeps a picture of each stage.
# Arguments: source folder, build folder, scratch folder.
set -u
src="$1"; build="$2"; work="$3"
. "$src/designer/program/xtests/xtest_helpers.sh"
shot_prefix="keys-"
begin_xtest keys
project="$work/out/orders.zef"
"$build/examples/make_orders_project" "$project" || fail "make_orders_project failed"
seed_main_window 0 0 1000 900
components() { ASAN_OPTIONS=detect_leaks=0 "$build/designer/program/zf_project_components" "$project" || fail "cannot read the saved project"; }
# The line of the component named $1.
component() { components | grep " $1 " ; }

start() {
  "$build/Zefa" "$project" >>"$work/zefa.log" 2>&1 &
  pid=$!
  main=$(window "^Zefa.* - ") || fail "no main window"
  panel=$(window "^Property Panel$") || fail "no property panel"
  tree=$(window "^Project Tree$") || fail "no project tree"
  for w in $main $panel $tree; do wait_until steady $w || fail "the windows do not settle"; done
}
# Ctrl+S on the main window, and the file written.
save() {
  stamp=$(stat -c %y "$project")
  xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+s
  written() { [ "$(stat -c %y "$project")" != "$stamp" ]; }
  wait_until written || fail "Ctrl+S wrote nothing"
}
# Places in the windows (client areas) of the page header's "Page N" text,
# of its Text row's value in the property panel, and of an empty spot of the
# page header band.
page_no_x=697 page_no_y=324 text_value_x=110 text_value_y=255 empty_x=396 empty_y=333

start
shot "start"
# The designer's own save of the project is what an edit is compared with.
stage="save"
save
cp "$project" "$work/out/orders.saved"

# 1. The macro text round trip.
stage="no-op-edit"
component PageNo | grep -q '"Page \\x' || fail "the project's PageNo holds no macro: $(component PageNo)"
click_client "$main" $page_no_x $page_no_y
click_client "$panel" $text_value_x $text_value_y
xdotool key --clearmodifiers End space BackSpace Return
shot "$stage"
save
cmp -s "$project" "$work/out/orders.saved" || fail "the file changed: $(component PageNo)"

stage="plain-part-edit"
want=$(component PageNo | sed 's/.*"Page /"XPage /')
click_client "$panel" $text_value_x $text_value_y
xdotool key --clearmodifiers Home
xdotool type "X"
xdotool key Return
shot "$stage"
save
got=$(component PageNo | sed 's/[^"]*//')
[ "$got" = "$want" ] || fail "the text became $got, not $want"

# 2. Keys after a click on the page act on the page.
stage="keys-to-page"
left=$(component PageNo | cut -d' ' -f3)
click_client "$main" $page_no_x $page_no_y
xdotool type "zz"
xdotool key --clearmodifiers ctrl+Right
shot "$stage"
save
line=$(component PageNo) || fail "PageNo was renamed: $(components | grep -i zz)"
components | grep -q " zz" && fail "a component was renamed zz"
[ "$(echo "$line" | cut -d' ' -f3)" != "$left" ] || fail "Ctrl+Right did not move PageNo (left $left)"

# 3. A data field from the tree onto the page: the Data View Dictionary and
#    the Orders view opened by their expanders, the fourth field (amount)
#    dragged with Ctrl.
stage="tree-drag"
before=$(components | grep -c "^TZefaDataText ")
click_client "$tree" 11 83
click_client "$tree" 29 101
shot "$stage-tree"
drag_client "$tree" 110 173 "$main" $empty_x $empty_y ctrl
# The button's release comes back before the program has handled the drop:
# the picture waits for the save that follows it and for the windows to be
# painted, so that it shows the new component selected in the panel.
save
for w in $main $panel; do wait_until picture_steady $w; done
shot "$stage"
after=$(components | grep -c "^TZefaDataText ")
[ "$after" -eq $((before + 1)) ] || fail "$after data texts after the drag, $before before"
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
wait_until ended || fail "Alt+F4 did not end the program"
pid=""
echo "PASS"
