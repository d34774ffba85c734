#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: once as a
# plain build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

build() {  # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
}

mkdir -p "$root/build"
build "$root/build/plain"
build "$root/build/sanitize" -DLORVA_SANITIZE=ON -DLORVA_BENCH=OFF

status=0
echo "== tests (plain build)"
(cd "$root/build/plain" && ctest --output-on-failure -j "$jobs") || status=1
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
(cd "$root/build/sanitize" && \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs") || status=1
exit $status
