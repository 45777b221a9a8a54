#!/usr/bin/env bash
# cmake --install of a build into a temporary root (DESTDIR), then the checks of check_tree.sh.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
exec bash "$(dirname "$0")/check_tree.sh" "$root" "$build"
