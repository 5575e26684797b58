#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed program loads
# the installed App, and that the native tag library sits beside the App, where the App
# looks for it.
set -euo pipefail
build="$1"
prefix="$(mktemp -d /tmp/orlun-install.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/bin/orlun-player"
[ -x "$program" ] || { echo "no installed program"; exit 1; }
app="$(find "$prefix" -name liborlun_app.so -print -quit)"
[ -n "$app" ] || { echo "no installed App library"; exit 1; }
[ -f "$(dirname "$app")/liborlun_tags.so" ] || { echo "no tag library beside $app"; exit 1; }
resolved="$(ldd "$program" | awk '$1 == "liborlun_app.so" { print $3 }')"
if [ -z "$resolved" ] || [ "$(realpath "$resolved")" != "$(realpath "$app")" ]; then
  echo "the installed program loads the App from '$resolved', not '$app'"
  exit 1
fi
echo "installed tree: $program -> $app (+ liborlun_tags.so)"
