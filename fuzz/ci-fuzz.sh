#!/bin/sh
# CI step: builds the fuzz targets with clang and the sanitizers, runs
# every saved crasher once, then fuzzes each target (two at a time) on a
# throw-away copy of its seeds and crashers. Exits non-zero on any finding;
# the repo's corpus is never written.
#
# The run is reproducible: a fixed seed, a fixed number of executions per
# target (fuzz_ci_runs), none of libFuzzer's choices that depend on the
# clock (the entropic scheduler weighs inputs by their running time; the
# corpus is re-read by the clock), addresses without randomisation (the
# values of compared pointers feed the mutations), and the readers' free
# memory fixed by the fuzz build, so that the same commit gets the same
# verdict on every machine and a red run points at the change that caused
# it, not at the dice. Exploring further is fuzz/run.sh's work, with random seeds and
# as long as one likes; what it finds comes back here as a saved crasher.
#   FUZZ_CI_BUILD_DIR  build folder (default: build-ci-fuzz in the repo)
#   FUZZ_CI_SEED       libFuzzer seed (default 20261215)
#   FUZZ_CI_SECONDS    time limit per target (default 600), a guard only: a
#                      slower machine that reaches it has run a prefix of the
#                      same executions
set -u
FUZZ_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$FUZZ_ROOT/fuzz/common.sh"
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }

BUILD=$(absolute "${FUZZ_CI_BUILD_DIR:-$FUZZ_ROOT/build-ci-fuzz}")
SECS=${FUZZ_CI_SECONDS:-600}
SEED=${FUZZ_CI_SEED:-20261215}
WORK=$(absolute "$(mktemp -d "${TMPDIR:-/tmp}/trosk-ci-fuzz.XXXXXX")")
trap 'rm -rf "$WORK"' EXIT INT TERM

# shellcheck disable=SC2086
fuzz_configure_and_build "$BUILD" $FUZZ_ALL_TARGETS || { echo "fuzz build failed" >&2; exit 1; }

status=0

# 1. Every crasher that a fix closed must stay closed.
for t in $FUZZ_ALL_TARGETS; do
  set -- "$FUZZ_ROOT/fuzz/crashers/$t/"*
  [ -e "$1" ] || continue
  if ASAN_OPTIONS=$(fuzz_asan_options "$t") UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "$BUILD/fuzz/fuzz_$t" $(fuzz_flags "$t") -timeout=25 -rss_limit_mb=2560 "$@" \
     >"$WORK/replay-$t.log" 2>&1; then
    echo "fuzz_$t: $# saved crashers pass"
  else
    status=1
    echo "fuzz_$t: a saved crasher fails again:" >&2
    tail -n 30 "$WORK/replay-$t.log" >&2
  fi
done

# 2. Fuzzing from a fixed seed, two targets at a time.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  FUZZ_RUNNER="setarch $(uname -m) -R"
else
  FUZZ_RUNNER=""
  echo "fuzz: addresses stay randomised here (setarch -R refused); runs may differ" >&2
fi
export FUZZ_RUNNER
run_target() {
  if fuzz_run_one "$BUILD/fuzz/fuzz_$1" "$1" "$SECS" "$WORK/$1" \
       -seed="$SEED" -runs="$(fuzz_ci_runs "$1")" -entropic=0 -reload=0; then
    echo "fuzz_$1: no finding, seed $SEED ($(fuzz_summary "$WORK/$1"))"
  else
    echo "fuzz_$1: FINDING" >&2
    grep -E 'ERROR: |runtime error|SUMMARY|fuzz_[a-z]+: ' "$WORK/$1/log" | head -n 10 >&2
    tail -n 40 "$WORK/$1/log" >&2
    return 1
  fi
}
set -- $FUZZ_ALL_TARGETS
while [ $# -gt 0 ]; do
  run_target "$1" & p1=$!
  p2=""
  if [ $# -gt 1 ]; then run_target "$2" & p2=$!; fi
  wait "$p1" || status=1
  if [ -n "$p2" ]; then wait "$p2" || status=1; fi
  shift; [ $# -gt 0 ] && shift
done
exit $status
