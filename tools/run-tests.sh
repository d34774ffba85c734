#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: once as a
# plain build, once under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the tests of threaded code once more under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

# The tests whose code runs on several threads (large reads, scans, the
# district data entry, long library calls run beside the waiting window, the
# print copy's width measure, the viewer's parse-ahead and starts that fail,
# the viewer's pages made on threads and held while a command runs,
# the section reads, the enterprise window's centres inside a waiting window,
# workbook sheets read in pieces, the archive's sums of several periods, the
# scan of a table made from its owner index).
threaded=(tst_tablefile tst_xmlparts tst_tablexml tst_tablesave tst_fileutil tst_waitjob
          tst_vvodres tst_xlsx tst_reportfiles tst_printthreads tst_centrethreads
          tst_threadstart tst_sectiontable tst_demorun tst_htmlreport tst_sheetpieces
          tst_arxivreports tst_ownerindex tst_viewerhold tst_arxivwindow tst_arxivforms)
# tst_printthreads is a part of tst_printpages, tst_centrethreads of
# tst_calcequiv, tst_sheetpieces of tst_xlsxfuzz, tst_viewerhold of tst_viewer
threadedTargets=("${threaded[@]/tst_printthreads/tst_printpages}")
threadedTargets=("${threadedTargets[@]/tst_centrethreads/tst_calcequiv}")
threadedTargets=("${threadedTargets[@]/tst_sheetpieces/tst_xlsxfuzz}")
threadedTargets=("${threadedTargets[@]/tst_viewerhold/tst_viewer}")

build() {  # dir, optimisation, extra cmake args... [-- targets...]
  local dir="$1" opt="$2"; shift 2
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=("$@")
  # line tables are enough for the sanitizers' stacks; gold links faster
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DLORVA_TEST_FLAGS=-O0 "${args[@]}" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
}

mkdir -p "$root/build"
start=$SECONDS
build "$root/build/plain" -O2
# the sanitizers' own advice: -O1 keeps their reports exact and halves the build
build "$root/build/sanitize" -O1 -DLORVA_SANITIZE=ON -DLORVA_BENCH=OFF
build "$root/build/tsan" -O1 -DLORVA_TSAN=ON -DLORVA_BENCH=OFF -- "${threadedTargets[@]}"
echo "== built in $((SECONDS - start)) s"

status=0
echo "== tests (plain build)"
(cd "$root/build/plain" && ctest --output-on-failure -j "$jobs") || status=1
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
(cd "$root/build/sanitize" && \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs") || status=1
echo "== tests of threaded code (ThreadSanitizer)"
pattern="^($(IFS='|'; echo "${threaded[*]}"))\$"
# Qt's threads without glib's event loop: glib is not instrumented, and its
# allocator hands blocks from one thread to another unseen
(cd "$root/build/tsan" && \
  QT_NO_GLIB=1 TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
  ctest --output-on-failure -j "$jobs" -R "$pattern") || status=1
echo "== done in $((SECONDS - start)) s"
exit $status
