#!/usr/bin/env bash
# Builds the Debian package from a build (cpack), unpacks it with dpkg-deb and runs the checks of
# check_tree.sh on what it holds; then its control data, and lintian where it is installed.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/quillmar_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -x "$deb" "$work/root"
bash "$(dirname "$0")/check_tree.sh" "$work/root" "$build"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6core6 libcurl4 libxml2; do
  case "$depends" in *"$library"*) ;; *) echo "FAIL the package does not depend on $library"; exit 1;; esac
done
if command -v lintian >/dev/null 2>&1; then
  # Errors fail the check; warnings are listed (docs/packaging.md says which remain and why).
  lintian --no-tag-display-limit "$deb" | tee "$work/lintian.txt" || true
  if grep -q '^E:' "$work/lintian.txt"; then echo "FAIL lintian reports errors"; exit 1; fi
fi
