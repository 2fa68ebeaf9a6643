#!/usr/bin/env bash
# Makes the Debian package of a build (cpack -G DEB, into a temporary folder)
# and checks it: the program's files under /usr and nothing else (above all
# not the applications folder's index, which belongs to the system), and
# dependencies drawn from the libraries that the program and its helper link.
# Usage: package_test.sh BUILD-FOLDER HELPER-BUILT(ON|OFF)
set -uo pipefail
build="$1"
helper_built="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "package: cpack failed" >&2
  exit 1
fi
packages=("$work"/vidora_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || {
  echo "package: expected one vidora_*.deb, found: ${packages[*]}" >&2
  exit 1
}
deb="${packages[0]}"

expected=(usr/bin/vidora usr/share/applications/vidora.desktop
  usr/share/icons/hicolor/scalable/apps/vidora.svg)
for s in 16 22 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/vidora.png"); done
[ "$helper_built" = ON ] && expected+=(usr/libexec/vidora/vidora-office)
diff <(printf '%s\n' "${expected[@]}" | sort) \
  <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort) >&2 ||
  fail "the package's files differ from the expected ones (< expected, > packaged)"

[ "$(dpkg-deb -f "$deb" Package)" = vidora ] || fail "the package is not named vidora"
depends="$(dpkg-deb -f "$deb" Depends)"
needed=(libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 libavcodec59 libswscale6
  libswresample4 qt6-qpa-plugins)
[ "$helper_built" = ON ] && needed+=(libuno-sal3 libuno-cppu3)
for package in "${needed[@]}"; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

[ "$failures" -eq 0 ] && echo "package: $(basename "$deb") holds the program and names its libraries"
exit $((failures > 0))
