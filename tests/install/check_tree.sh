#!/usr/bin/env bash
# Checks an installed Quillmar below ROOT (installed with prefix /usr), as a distribution or a
# user's desktop would use it. Prints one line per check and "N passed, N failed" at the end.
# Usage: check_tree.sh ROOT [BUILD_DIR]   (BUILD_DIR: no run path may point into it)
set -uo pipefail
root=$1
build=${2:-}
passed=0
failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  local output
  if output=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    printf '%s\n' "$output" | sed 's/^/     /'
  fi
}
need() {  # need TOOL: skips the checks that use a tool the machine lacks
  command -v "$1" >/dev/null 2>&1 || { echo "skip $1 is not installed (scripts/setup --test installs it)"; return 1; }
}

share=$root/usr/share
for file in usr/bin/quillmar usr/bin/quillmar-cli usr/libexec/quillmar/quillmar-sandbox \
  usr/share/applications/org.quillmar.Quillmar.desktop usr/share/metainfo/org.quillmar.Quillmar.metainfo.xml \
  usr/share/mime/packages/quillmar.xml usr/share/icons/hicolor/scalable/apps/quillmar.svg \
  usr/share/icons/hicolor/48x48/apps/quillmar.png usr/share/icons/hicolor/256x256/apps/quillmar.png \
  usr/share/man/man1/quillmar.1.gz usr/share/man/man1/quillmar-cli.1.gz \
  usr/share/bash-completion/completions/quillmar-cli usr/share/zsh/vendor-completions/_quillmar-cli \
  usr/share/doc/quillmar/copyright usr/share/doc/quillmar/changelog.gz; do
  check "installed $file" test -s "$root/$file"
done

if need desktop-file-validate; then
  check "desktop file is valid" desktop-file-validate "$share/applications/org.quillmar.Quillmar.desktop"
fi
if need appstreamcli; then
  check "metainfo is valid" appstreamcli validate --no-net --pedantic "$share/metainfo/org.quillmar.Quillmar.metainfo.xml"
fi
if need xmllint; then
  check "mime entry is well-formed" xmllint --noout "$share/mime/packages/quillmar.xml"
fi
if need man; then
  for page in quillmar quillmar-cli; do
    # man -l renders the file; --warnings makes groff complain about anything unsound.
    check "man page $page renders" bash -c "out=\$(MANWIDTH=80 man --warnings -l '$share/man/man1/$page.1.gz' 2>&1 >/dev/null); [ -z \"\$out\" ] || { echo \"\$out\"; exit 1; }"
  done
fi
check "installed quillmar-cli --version runs" bash -c "'$root/usr/bin/quillmar-cli' --version | grep -q '^quillmar-cli '"
sandbox_check() {  # an inline value runs in the installed sandbox
  local project
  project=$(mktemp --suffix=.quillmar.yaml)
  printf 'quillmar: 1\nid: p\nname: P\n' >"$project"
  local out status=0
  out=$("$root/usr/bin/quillmar-cli" expand "$project" '${=6*7}') || status=$?
  [[ $status -eq 0 && $out == *'"text": "42"'* ]] || { echo "$out"; status=1; }
  rm -f "$project"
  return $status
}
check "installed quillmar-cli runs inline values in its sandbox" sandbox_check
check "installed quillmar --version runs" bash -c "'$root/usr/bin/quillmar' --version | grep -q '^quillmar '"
if [ -n "$build" ] && need readelf; then
  for exe in bin/quillmar bin/quillmar-cli libexec/quillmar/quillmar-sandbox; do
    check "$exe has no run path into the build" bash -c "! readelf -d '$root/usr/$exe' | grep -E 'RPATH|RUNPATH' | grep -qF '$build'"
  done
fi
check "bash completion loads" bash -c "source '$share/bash-completion/completions/quillmar-cli' && complete -p quillmar-cli"
if need zsh; then
  check "zsh completion parses" zsh -n "$share/zsh/vendor-completions/_quillmar-cli"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
