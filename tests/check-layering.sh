#!/usr/bin/env bash
# Fails when a source includes a header of a layer above its own. The layers, lowest
# first: engine <- input, report <- datafile <- app <- cli, ui <- chart (the chart program),
# fit (the fit program, which draws its chart with the window's).
# The window's folders charts/ and studies/ are part of the ui layer, named from within it.
set -euo pipefail
src="${1:?usage: check-layering.sh SRC_DIR}"

declare -A allowed=(
  [engine]="engine"
  [input]="engine input"
  [report]="engine report"
  [datafile]="engine input report datafile"
  [app]="engine input report datafile app"
  [cli]="engine input report datafile app cli"
  [ui]="engine input report datafile app ui charts studies"
  [chart]="engine input report datafile app cli ui charts chart"
  [fit]="engine input report datafile app cli ui charts fit"
)

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$src/$layer" ] || continue
  while IFS= read -r line; do
    file="${line%%:*}"
    header="$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")"
    if [[ " ${allowed[$layer]} " != *" $header "* ]]; then
      echo "layering: $file includes a header of '$header' from layer '$layer'"
      status=1
    fi
  done < <(grep -rnE '#include "[a-z]+/' "$src/$layer" || true)
done
exit $status
