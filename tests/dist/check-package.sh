#!/usr/bin/env bash
# Builds the Debian package as `make package` does, into a temporary folder, and checks it:
# its name, its dependencies (those worked out from the libraries the program links, and the
# fonts its windows are laid out for), and lintian, which must report no error (its warnings
# are printed for the reader).
#   check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }

deb="$out/zoblet-dio_${version}_$(dpkg --print-architecture).deb"
if [[ ! -f "$deb" ]]; then
  echo "no $(basename "$deb"); cpack made:"
  ls "$out"
  exit 1
fi

failed=0
depends=$(dpkg-deb --field "$deb" Depends)
for package in libcomedi0 libqt6widgets6 libqt6gui6 libqt6core6 libc6 fonts-liberation2; do
  grep -q "\\b$package\\b" <<<"$depends" || { echo "Depends lacks $package: $depends"; failed=1; }
done

lintian --fail-on error --display-level '>=warning' "$deb" || failed=1
exit $failed
