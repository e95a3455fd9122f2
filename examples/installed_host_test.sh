#!/bin/sh
# Installs the build into a scratch prefix, builds the example host out of
# tree against the installed package (find_package) and runs the sample.
#   installed_host_test.sh BUILD_DIR SOURCE_DIR [EXTRA_CXX_FLAGS]
set -eu
build=$1 src=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -f "$work/prefix/include/zefa/runtime/model/project_manager.h" ] || { echo "FAIL: headers not installed"; exit 1; }
# The forms library beside the runtime library, where the runtime looks for it.
runtime_lib=$(find "$work/prefix" -name libZFCL40.so | head -n 1)
[ -n "$runtime_lib" ] && [ -f "$(dirname "$runtime_lib")/libZFCL40Forms.so" ] ||
  { echo "FAIL: libZFCL40Forms.so not installed beside libZFCL40.so"; exit 1; }
# So does the SVG library, which draws metafiles.
[ -f "$(dirname "$runtime_lib")/libZFCL40Svg.so" ] ||
  { echo "FAIL: libZFCL40Svg.so not installed beside libZFCL40.so"; exit 1; }
for internal in runtime/model/tests runtime/forms/guard.h runtime/forms/key_filter.h \
    runtime/model/data_object_stubs.h platform/painting_canvas.h testing; do
  [ ! -e "$work/prefix/include/zefa/$internal" ] || { echo "FAIL: internal $internal installed"; exit 1; }
done
cmake -S "$src/examples/installed_host" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/report_host" "$src/examples/sample/sample_report.zef" "$work/sample.pdf"
qpdf --check "$work/sample.pdf" >/dev/null
pdftotext -f 2 -l 2 "$work/sample.pdf" - | grep -q "Page 2 of 3"
echo "installed host: OK"
