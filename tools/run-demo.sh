#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on a fresh copy
# of the demo working directory (the shipped one stays unchanged).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
mkdir -p "$root/build"
cmake -S "$root" -B "$root/build/app" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVA_TESTS=OFF -DLORVA_BENCH=OFF > /dev/null
cmake --build "$root/build/app" -j "$(nproc)" --target lorva10
work="$(mktemp -d "${TMPDIR:-/tmp}/lorva-demo.XXXXXX")"
cp -r "$root/demo/." "$work/"
echo "Working directory: $work"
cd "$work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting under Xvfb (close with Ctrl+C)"
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$root/build/app/app/lorva10"
fi
exec "$root/build/app/app/lorva10"
