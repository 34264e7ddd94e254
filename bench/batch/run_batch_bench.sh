#!/usr/bin/env bash
# Many documents at once: every corpus document (both kinds) repaired by
# quorvel-cli with --jobs 1 and with --jobs 2, next to the office's own batch
# conversion of the same files (one soffice process, --convert-to), in one
# run. Prints files per minute for each, the speed-up of --jobs 2, and
# Quorvel's time per file beyond the office's own load and save.
#
#   bench/batch/run_batch_bench.sh [BUILD_DIR] [CORPUS_DIR] [WORK_DIR]
#
# Run it on an otherwise idle machine: two repairs at once need both cores.
set -euo pipefail

build=${1:-build}
corpus=${2:-../shared/corpus}
work=${3:-$(mktemp -d)}
cli="$build/bin/quorvel-cli"
[ -x "$cli" ] || { echo "no $cli: build first (scripts/build)" >&2; exit 2; }
[ -d "$corpus/doc" ] || { echo "no corpus at $corpus" >&2; exit 2; }

mapfile -t files < <(ls "$corpus"/doc/*.doc "$corpus"/docx/*.docx)
count=${#files[@]}
echo "batch bench: $count documents, work folder $work"

seconds() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
elapsed() { calc "$2 - $1"; }

run_quorvel() {
  local jobs=$1 out="$work/jobs-$1"
  rm -rf "$out" && mkdir -p "$out"
  local start end
  start=$(seconds)
  "$cli" --jobs "$jobs" --force --report "$out/report.jsonl" -o "$out" "${files[@]}" >/dev/null 2>"$out/err.txt" || true
  end=$(seconds)
  elapsed "$start" "$end"
}

run_office() {
  local out="$work/office" profile="$work/office-profile"
  rm -rf "$out" && mkdir -p "$out"
  local start end
  start=$(seconds)
  soffice --headless --norestore "-env:UserInstallation=file://$profile" --convert-to docx --outdir "$out" \
    "${files[@]}" >/dev/null 2>&1 || true
  end=$(seconds)
  elapsed "$start" "$end"
}

# The office's first start (its profile) is not part of any figure.
run_office >/dev/null
office=$(run_office)
one=$(run_quorvel 1)
two=$(run_quorvel 2)

perminute() { calc "60 * $count / $1"; }
printf "%-34s %8s %12s\n" "" "seconds" "files/minute"
printf "%-34s %8.1f %12.1f\n" "office alone (--convert-to)" "$office" "$(perminute "$office")"
printf "%-34s %8.1f %12.1f\n" "quorvel-cli --jobs 1" "$one" "$(perminute "$one")"
printf "%-34s %8.1f %12.1f\n" "quorvel-cli --jobs 2" "$two" "$(perminute "$two")"
printf "speed-up of --jobs 2: %.2fx (target 1.7x)\n" "$(calc "$one / $two")"
printf "Quorvel beyond the office, per file: %.2f s (target under 0.3 s)\n" \
  "$(calc "($one - $office) / $count")"
repaired1=$(grep -c '"outcome":"repaired"' "$work/jobs-1/report.jsonl" || true)
repaired2=$(grep -c '"outcome":"repaired"' "$work/jobs-2/report.jsonl" || true)
echo "repaired: $repaired1 with --jobs 1, $repaired2 with --jobs 2, of $count"
