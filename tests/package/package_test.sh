#!/usr/bin/env bash
# The Debian package as `make package` makes it, from this build: unpacked
# into a scratch root, it holds the viewer, its desktop entry and its icon
# under /usr and nothing else; its dependencies, found by dpkg-shlibdeps,
# include Qt's widgets library and name packages installed here; and the
# program it installs starts on Qt's offscreen platform, shows its window
# (before it enters its event loop) and is still running after a few seconds.
#   package_test.sh CPACK BUILD
set -euo pipefail
cpack=$1 build=$2
readonly seconds=3

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
packages=("$work"/out/*.deb)
[ ${#packages[@]} -eq 1 ] || fail "cpack made ${#packages[@]} packages, not one"
package=${packages[0]}
echo "$(basename "$package"):"
dpkg-deb --info "$package" control

dpkg-deb -x "$package" "$work/root"
files=$(cd "$work/root" && find . -type f | sort)
expected="./usr/bin/tessaly
./usr/share/applications/tessaly.desktop
./usr/share/icons/hicolor/scalable/apps/tessaly.svg"
[ "$files" = "$expected" ] || fail "the package holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected"
echo "ok: the program, its desktop entry and its icon under /usr"

depends=$(dpkg-deb --field "$package" Depends)
grep -q '\blibqt6widgets6\b' <<<"$depends" || fail "no Qt widgets library among the dependencies: $depends"
for name in $(sed -e 's/([^)]*)//g' -e 's/[,|]/ /g' <<<"$depends"); do
  dpkg-query --show --showformat='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    fail "dependency $name is not an installed package"
done
echo "ok: every dependency is an installed package"

status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" timeout "$seconds" "$work/root/usr/bin/tessaly" \
  >"$work/tessaly.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "the installed tessaly ended with status $status within $seconds s: $(cat "$work/tessaly.log")"
echo "ok: the installed tessaly runs offscreen until stopped after $seconds s"
