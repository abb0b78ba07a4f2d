#!/usr/bin/env bash
# Validates the AppStream metainfo as software centres read it, and checks that it shows every
# screenshot of docs/.
#   check-metainfo.sh METAINFO DOCS_DIR
set -euo pipefail
metainfo=$1 docs=$2

failed=0
appstreamcli validate --no-net "$metainfo" || failed=1
for shot in "$docs"/*.png; do
  name=$(basename "$shot")
  grep -q "/docs/$name</image>" "$metainfo" || { echo "the metainfo does not show docs/$name"; failed=1; }
done
exit $failed
