#!/usr/bin/env bash
# Many documents at once: every corpus document (both kinds) repaired by
# quorvel-cli with --jobs N for N = 1, 2, 4, 8 (as far as the machine has
# cores), next to the office's own batch conversion of the same files (one
# soffice process, --convert-to), in one run. Prints files per minute for
# each, the speed-up of each --jobs N against --jobs 1 (target: at least
# 0.8 N), and Quorvel's time per file beyond the office's own load and save.
#
#   bench/batch/run_batch_bench.sh [BUILD_DIR] [CORPUS_DIR] [WORK_DIR]
#
# Run it on an otherwise idle machine: N repairs at once need N cores.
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
cores=$(nproc)
jobs=()
for n in 1 2 4 8; do
  [ "$n" -le "$cores" ] && jobs+=("$n")
done
declare -A took
for n in "${jobs[@]}"; do
  took[$n]=$(run_quorvel "$n")
done

perminute() { calc "60 * $count / $1"; }
printf "%-34s %8s %12s %10s\n" "" "seconds" "files/minute" "speed-up"
printf "%-34s %8.1f %12.1f\n" "office alone (--convert-to)" "$office" "$(perminute "$office")"
for n in "${jobs[@]}"; do
  printf "%-34s %8.1f %12.1f %9.2fx (target %.1fx)\n" "quorvel-cli --jobs $n" "${took[$n]}" \
    "$(perminute "${took[$n]}")" "$(calc "${took[1]} / ${took[$n]}")" "$(calc "0.8 * $n")"
done
printf "Quorvel beyond the office, per file: %.2f s (target under 0.3 s)\n" \
  "$(calc "(${took[1]} - $office) / $count")"
for n in "${jobs[@]}"; do
  echo "repaired with --jobs $n: $(grep -c '"outcome":"repaired"' "$work/jobs-$n/report.jsonl" || true) of $count"
done
