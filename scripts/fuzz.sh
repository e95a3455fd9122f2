#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer and runs each for a while
# (seconds per target: first argument, default 60) on a copy of its corpus.
# Names of fuzz targets after the seconds build and run only those
# (scripts/fuzz.sh 600 emf_fuzzer data_reply_fuzzer).
#
# scripts/fuzz.sh --check DIR: configures the same build in DIR and compiles
# with clang a few sources that clang alone has refused before, without
# linking or running anything (the test build's cheap guard that the fuzz
# build keeps compiling); exits 77 (skipped) when clang or libFuzzer is
# missing.
set -e
cd "$(dirname "$0")/.."
configure() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZF_SANITIZE=ON -DZF_FUZZ=ON -DZF_TESTS=OFF
}
if [ "$1" = "--check" ]; then
  dir="${2:?usage: fuzz.sh --check DIR}"
  command -v clang++ >/dev/null 2>&1 || { echo "clang++ not installed: skipped"; exit 77; }
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then
    echo "libFuzzer not installed: skipped"
    exit 77
  fi
  configure "$dir" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  # Each source as the fuzz build compiles it, checked only (no precompiled
  # header, no object file).
  python3 - "$dir/compile_commands.json" <<'PY'
import json, re, shlex, subprocess, sys
wanted = ("project_manager", "toolbar_project", "designer_library", "preferences_form", "odbc_link", "wizard_views")
found = 0
for e in json.load(open(sys.argv[1])):
    if not re.search(r"/(%s)\.cpp$" % "|".join(wanted), e["file"]):
        continue
    out, skip = [], False
    for a in shlex.split(e["command"]):
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT"):
            skip = True
        elif a.endswith((".pch", "cmake_pch.hxx")):
            while out and out[-1] in ("-Xclang", "-include", "-include-pch"):
                out.pop()
        elif a not in ("-MD", "-Winvalid-pch") and not a.endswith("ccache"):
            out.append(a)
    found += 1
    if subprocess.run(out + ["-fsyntax-only"], cwd=e["directory"]).returncode != 0:
        sys.exit(1)
sys.exit(0 if found else 1)
PY
  exit $?
fi
./scripts/install-deps.sh clang libclang-rt-14-dev
export QT_QPA_PLATFORM=offscreen
SECS="${1:-60}"
[ $# -gt 0 ] && shift
configure build-fuzz
if [ $# -gt 0 ]; then
  # The metafile targets start the reader program, which they find beside
  # the runtime library.
  cmake --build build-fuzz --target zefa_metafile_reader "$@"
  targets=""
  for name in "$@"; do targets="$targets $(find build-fuzz -name "$name" -type f -perm -u+x | head -1)"; done
else
  cmake --build build-fuzz
  targets=$(find build-fuzz -name '*_fuzzer' -type f -perm -u+x)
fi
for t in $targets; do
  name=$(basename "$t")
  # -xtype: a corpus may be a link to another target's corpus.
  corpus=$(find . -path ./build\* -prune -o -xtype d -name "${name%_fuzzer}_corpus" -print | head -1)
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  [ -n "$corpus" ] && cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  echo "== $name"
  "$t" "$work" -max_total_time="$SECS" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1
done
