#!/usr/bin/env bash
# Scans each benchmark package and, in the same run, copies it with cp and
# has zip -FF salvage it, timing every command with /usr/bin/time.
#
# usage: bench/docx/run_docx_bench.sh BUILD_DIR WORK_DIR [SIZE_MB]
set -euo pipefail
build=$1
work=$2
size=${3:-1024}
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -f "$work/noise/tempDoc.zip" ]; then
  python3 "$here/make_large_docx.py" "$work" "$size"
fi

timed() {
  /usr/bin/time -f "  %e s wall, %M kB peak RSS: $1" "${@:2}" > /dev/null
}

for kind in intact truncated garbage noise; do
  package="$work/$kind/tempDoc.zip"
  echo "$kind: $(stat -c %s "$package") bytes"
  cat "$package" > /dev/null  # the same warm page cache for every command
  "$build/bin/docx_scan_bench" "$work/$kind"
  timed "scan and rebuild" "$build/bin/docx_scan_bench" "$work/$kind"
  timed "cp" cp "$package" "$work/$kind/copy.bin"
  rm -f "$work/$kind/fixed.zip"
  # zip -FF answers nothing from a closed input; it can take very long on a
  # truncated package, hence the bound.
  timed "zip -FF" timeout 600 zip -FF "$package" --out "$work/$kind/fixed.zip" < /dev/null || true
  rm -f "$work/$kind/copy.bin" "$work/$kind/fixed.zip"
done
