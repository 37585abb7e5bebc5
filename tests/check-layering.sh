#!/usr/bin/env bash
# Fails when a source includes a header of a layer above its own. The layers, lowest
# first: engine <- input, report <- datafile <- app <- cli, ui <- chart (the chart program),
# fit (the fit program, which draws its chart with the window's).
# The window's folders charts/ and studies/ are part of the ui layer, named from within it;
# within that layer no files include each other round in a loop.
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

# Within the window's layer, the files that include each other's headers form no loop: each
# source file with its header is one unit (charts/HeatMap for HeatMap.h and HeatMap.cpp), and
# a unit that includes another depends on it. tsort fails on a loop and names its units.
ui="$src/ui"
if [ -d "$ui" ]; then
  edges="$(
    cd "$ui"
    grep -rnE '#include "[^"]+\.h"' --include='*.h' --include='*.cpp' . | while IFS= read -r line; do
      file="${line%%:*}"
      file="${file#./}"
      header="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")"
      # As the compiler finds it: beside the including file first, then from src/ui.
      if [ -f "$(dirname "$file")/$header" ]; then
        found="$(dirname "$file")/$header"
      elif [ -f "$header" ]; then
        found="$header"
      else
        continue  # a header of a lower layer, or of Qt
      fi
      found="$(realpath --relative-to=. "$found")"
      echo "${file%.*} ${found%.*}"
    done
  )"
  if ! loop="$(tsort <<<"$edges" 2>&1 >/dev/null)" || [ -n "$loop" ]; then
    echo "layering: the includes within src/ui form a loop:"
    echo "$loop"
    status=1
  fi
fi
exit $status
