#!/usr/bin/env bash
# Validates the AppStream metainfo as software centres read it, and checks that it shows every
# screenshot of the program in docs/ and no picture of another program.
#   check-metainfo.sh METAINFO DOCS_DIR
set -euo pipefail
metainfo=$1 docs=$2

# Pictures in docs/ of other programs at work on what this one made (its line record in PulseView).
other_programs=(pulseview-lcd.png)

failed=0
appstreamcli validate --no-net "$metainfo" || failed=1
for shot in "$docs"/*.png; do
  name=$(basename "$shot")
  if [[ " ${other_programs[*]} " == *" $name "* ]]; then
    ! grep -q "/$name</image>" "$metainfo" || { echo "the metainfo shows docs/$name, a picture of another program"; failed=1; }
  else
    grep -q "/docs/$name</image>" "$metainfo" || { echo "the metainfo does not show docs/$name"; failed=1; }
  fi
done
exit $failed
