#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for a user, and checks
# that every file lands where the desktop looks for it, that the installed program runs, and that
# sigrok loads the installed decoders.
#   check-install.sh BUILD_DIR VERSION APPSTREAM_ID
set -euo pipefail
build=$1 version=$2 appstream_id=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
expect_file() {
  if [[ ! -f "$prefix/$1" ]]; then
    echo "not installed: $1"
    failed=1
  fi
}
expect_png() { # path size
  expect_file "$1"
  [[ -f "$prefix/$1" ]] || return 0
  local kind
  kind=$(file --brief "$prefix/$1")
  if [[ "$kind" != "PNG image data, $2 x $2,"* ]]; then
    echo "$1: $kind, not a $2 x $2 PNG"
    failed=1
  fi
}

expect_file bin/zoblet-dio
expect_file share/applications/zoblet-dio.desktop
expect_file "share/metainfo/$appstream_id.metainfo.xml"
expect_file share/icons/hicolor/scalable/apps/zoblet-dio.svg
for size in 48 128 256; do
  expect_png "share/icons/hicolor/${size}x${size}/apps/zoblet-dio.png" "$size"
done
expect_file share/man/man1/zoblet-dio.1.gz
expect_file share/doc/zoblet-dio/copyright
expect_file share/doc/zoblet-dio/changelog.gz
# The sigrok decoders: sigrok-cli lists those that it loads from there.
decoders=share/libsigrokdecode/decoders
listed=$(SIGROKDECODE_DIR="$prefix/$decoders" PYTHONDONTWRITEBYTECODE=1 sigrok-cli --list-supported 2>&1 || true)
for decoder in zoblet_lcd zoblet_keypad zoblet_stepper; do
  expect_file "$decoders/$decoder/__init__.py"
  expect_file "$decoders/$decoder/pd.py"
  if ! grep -q "^ *$decoder " <<<"$listed"; then
    echo "sigrok-cli does not list the installed $decoder"
    failed=1
  fi
done

said=$("$prefix/bin/zoblet-dio" --version)
if [[ "$said" != "zoblet-dio $version" ]]; then
  echo "the installed zoblet-dio --version says '$said', not 'zoblet-dio $version'"
  failed=1
fi
exit $failed
