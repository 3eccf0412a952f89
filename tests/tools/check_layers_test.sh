#!/usr/bin/env bash
# Feeds tools/check_layers.sh small trees, each with one include, and checks its verdict: every
# upward include fails the check, includes down the layers or within a folder pass.
set -euo pipefail
check=${1:?usage: check_layers_test.sh PATH/TO/check_layers.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# expect <pass|fail> <file in the tree> <line in the file>
expect() {
  local verdict=$1 file=$2 line=$3 tree result=pass
  tree=$(mktemp -d "$work/tree.XXXX")
  mkdir -p "$tree"/{board,evaluation,search,frontend}
  mkdir -p "$tree/$(dirname "$file")"
  printf '#include <cstdint>\n%s\nint value();\n' "$line" >"$tree/$file"
  bash "$check" "$tree" >/dev/null 2>&1 || result=fail
  if [ "$result" != "$verdict" ]; then
    echo "FAILED: $file with '$line': expected $verdict, got $result"
    failures=$((failures + 1))
  fi
}

expect fail board/position.cpp '#include "evaluation/evaluation.h"'
expect fail board/movegen.h '#include "search/history.h"'
expect fail board/io.cpp '#include "frontend/entry.h"'
expect fail board/sub/deep.cpp '  #  include "frontend/entry.h"'
expect fail evaluation/material.cpp '#include "search/hash.h"'
expect fail evaluation/evaluation.h '#include <frontend/settings.h>'
expect fail search/alphabeta.cpp '#include "frontend/settings.h"'
expect pass board/position.cpp '#include "board/bitboard.h"'
expect pass evaluation/evaluation.cpp '#include "board/position.h"'
expect pass search/alphabeta.cpp '#include "evaluation/evaluation.h"'
expect pass frontend/uci.cpp '#include "search/search.h"'
expect pass board/io.cpp '// frontend/entry.h once held this; #include "frontend/entry.h" is gone'
expect pass board/notes.txt '#include "frontend/entry.h"'

if [ $failures -ne 0 ]; then
  echo "check_layers_test: $failures cases failed"
  exit 1
fi
echo "check_layers_test: all cases gave the expected verdict"
