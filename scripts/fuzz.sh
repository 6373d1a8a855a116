#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build tree build-fuzz/) and runs them for a given time.
#
#   scripts/fuzz.sh [-j JOBS] [-o DIR] [--no-build] [--merge] [SECONDS_PER_TARGET] [TARGETS...]
#   scripts/fuzz.sh --summary -o DIR [TARGETS...]
#
# SECONDS_PER_TARGET (default 60) is the run time of each target; TARGETS are names without
# the fuzz_ prefix (default: every fuzz/*.cpp). JOBS targets run at a time (default 6), each
# one single process under nice -n 19, so JOBS is also the number of cores used. Each run
# starts from the committed seeds in fuzz/corpus/<target>/ and keeps what it finds in
# DIR/corpus/<target>/ (DIR defaults to build-fuzz/findings-<UTC time>; the script prints it).
# A crash, leak, timeout or out-of-memory input is written as DIR/<target>-<kind>-<hash>, the
# run's log as DIR/<target>.log, and DIR/summary.txt lists per target the CPU seconds,
# executions, corpus size and findings (and the inputs slower than 10 s, which libFuzzer keeps
# as <target>-slow-unit-<hash> without stopping). The exit status is 1 when there was any finding.
#
# Runs into the same DIR add up (logs and CPU times are appended); --summary prints the figures
# of DIR again without running anything. --merge afterwards minimises each target's seeds and new inputs back into fuzz/corpus/
# (libFuzzer -merge=1), to be committed. A finding is replayed with build-fuzz/fuzz/fuzz_T FILE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=6
out=""
build=1
merge=0
summary_only=0
while [[ $# -gt 0 ]]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    -o) out=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --merge) merge=1; shift ;;
    --summary) summary_only=1; build=0; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
seconds=60
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for f in "$root"/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
bdir="$root/build-fuzz"
if [[ $build -eq 1 ]]; then
  if [[ ! -f $bdir/build.ninja ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$bdir" -G Ninja -DQUIRE_FUZZ=ON -DQUIRE_TESTS=OFF \
      -DQUIRE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  nice -n 19 cmake --build "$bdir" -j4 --target "${targets[@]/#/fuzz_}"
fi
if [[ $summary_only -eq 1 && -z $out ]]; then echo "fuzz.sh: --summary needs -o DIR" >&2; exit 2; fi
[[ -n $out ]] || out="$bdir/findings-$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$out"
out=$(cd "$out" && pwd)
[[ $summary_only -eq 1 ]] || echo "fuzz.sh: ${#targets[@]} targets, ${seconds} s each, $jobs at a time; findings in $out"

run_one() {
  local t=$1
  local seeds="$root/fuzz/corpus/$t" work="$out/corpus/$t"
  mkdir -p "$work" "$seeds"
  # One process per target keeps the core count exact; a finding ends the target's run (fix
  # it and run again). The CPU time (user and system seconds) goes to $t.cpu.
  local TIMEFORMAT='%U %S'
  { time nice -n 19 "$bdir/fuzz/fuzz_$t" "$work" "$seeds" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2048 -artifact_prefix="$out/$t-" -print_final_stats=1 >>"$out/$t.log" 2>&1; } \
    2>>"$out/$t.cpu" || true
}
export -f run_one
export root out bdir seconds
# The targets' own files go to a memory file system where there is one.
[[ -n ${TMPDIR:-} || ! -w /dev/shm ]] || export TMPDIR=/dev/shm
# An undefined-behaviour report ends the run as a finding, as an address error does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

[[ $summary_only -eq 1 ]] || printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

# The figures of each target (a target started again after a finding has several runs).
{
  printf '%-22s %10s %14s %8s %9s %6s\n' target cpu_s executions corpus findings slow
  for t in "${targets[@]}"; do
    log="$out/$t.log"
    execs=$( (grep -h '^stat::number_of_executed_units' "$log" 2>/dev/null || true) | awk '{s+=$2} END {print s+0}')
    secs=$( (cat "$out/$t.cpu" 2>/dev/null || true) | awk '{s+=$1+$2} END {printf "%d", s}')
    # Distinct inputs of the seeds and of the runs, before minimisation.
    corpus=$( (find "$out/corpus/$t" "$root/fuzz/corpus/$t" -type f 2>/dev/null || true) | xargs -r sha1sum |
      awk '{print $1}' | sort -u | wc -l)
    found=$(find "$out" -maxdepth 1 -type f \( -name "$t-crash-*" -o -name "$t-leak-*" -o -name "$t-timeout-*" \
      -o -name "$t-oom-*" \) | wc -l)
    slow=$(find "$out" -maxdepth 1 -type f -name "$t-slow-unit-*" | wc -l)
    printf '%-22s %10s %14s %8s %9s %6s\n' "$t" "$secs" "$execs" "$corpus" "$found" "$slow"
  done
} | tee "$out/summary.txt"

if [[ $merge -eq 1 ]]; then
  for t in "${targets[@]}"; do
    tmp=$(mktemp -d)
    nice -n 19 "$bdir/fuzz/fuzz_$t" -merge=1 -timeout=20 -rss_limit_mb=2048 "$tmp" "$root/fuzz/corpus/$t" "$out/corpus/$t" \
      >>"$out/$t.merge.log" 2>&1 || true
    if [[ -n $(ls -A "$tmp") ]]; then
      rm -rf "$root/fuzz/corpus/$t"
      mv "$tmp" "$root/fuzz/corpus/$t"
    else
      rmdir "$tmp"
    fi
  done
  du -sh "$root/fuzz/corpus"
fi

findings=$(find "$out" -maxdepth 1 -type f \( -name '*-crash-*' -o -name '*-leak-*' -o -name '*-timeout-*' -o -name '*-oom-*' \) | wc -l)
echo "fuzz.sh: $findings findings in $out"
[[ $findings -eq 0 ]]
