#!/usr/bin/env bash
# Renders the man page as man(1) does, with its warnings on, and checks that it describes every
# option that the program's --help lists.
#   check-manpage.sh MAN_PAGE PROGRAM
set -euo pipefail
page=$1 program=$2

warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$warnings")
failed=0
if [[ -s "$warnings" ]]; then
  echo "man warns about $page:"
  cat "$warnings"
  failed=1
fi

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "USING A REAL CARD" FILES; do
  grep -q "^$section\$" <<<"$rendered" || { echo "no section $section"; failed=1; }
done
options=$("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
for option in $options; do
  # in the synopsis and again in OPTIONS
  count=$(grep -c -- "$option\\b" <<<"$rendered" || true)
  if (( count < 2 )); then
    echo "the man page does not describe $option"
    failed=1
  fi
done
exit $failed
