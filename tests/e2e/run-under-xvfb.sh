#!/usr/bin/env bash
# Runs a test binary on a private X server (Xvfb) with the xcb platform, inside a private
# session bus when one can be made. Exits 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "skipped: Xvfb is not installed (xvfb-run, Xvfb)"
  exit 77
fi
export QT_QPA_PLATFORM=xcb
# libxkbcommon-x11 reads its keymap names with strndup over unterminated buffers, which the
# strict string checks report as an overflow inside the system library.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi
run=(xvfb-run -a -s "-screen 0 1440x900x24 -nolisten tcp" "$@")
if command -v dbus-run-session >/dev/null 2>&1; then
  exec dbus-run-session -- "${run[@]}"
fi
exec "${run[@]}"
