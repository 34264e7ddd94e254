#!/usr/bin/env bash
# The package mend on the hostile packages, one process each (pinned to one
# core with taskset, three runs), beside intact packages of as much part
# content scanned and mended: mend seconds per MB of part and peak memory.
#
# usage: bench/docx/run_mend_bench.sh BUILD_DIR WORK_DIR [CPU]
set -euo pipefail
build=$1
work=$2
cpu=${3:-2}
for kind in intact-4 bad-tags intact-60 left-headers intact-640 large-parts; do
  "$build/bin/docx_mend_bench" make "$kind" "$work/$kind"
  for run in 1 2 3; do
    taskset -c "$cpu" "$build/bin/docx_mend_bench" run "$work/$kind"
  done
  rm -rf "${work:?}/$kind"
done
