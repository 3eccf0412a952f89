#!/usr/bin/env bash
# Fails when an include points up the layers board/ <- evaluation/ <- search/ <- frontend/:
# a folder may include only itself and the folders before it.
# Usage: tools/check_layers.sh [ROOT] (default: the repository holding this script).
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}

# Each folder with the folders it must not include.
check() {
  local folder=$1
  shift
  [ -d "$root/$folder" ] || return 0
  local pattern
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(
    IFS='|'
    echo "$*"
  ))/"
  grep -rEn --include='*.h' --include='*.cpp' "$pattern" "$root/$folder" || return 0
  return 1
}

status=0
check board evaluation search frontend || status=1
check evaluation search frontend || status=1
check search frontend || status=1
if [ $status -ne 0 ]; then
  echo "check_layers: the includes above point up the layers (board <- evaluation <- search <- frontend)" >&2
fi
exit $status
