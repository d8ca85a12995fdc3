#!/bin/sh
# Runs the fuzz targets, each for a given time, one after the other.
#   fuzz/run.sh <seconds> [bmp jpeg number render png tiff fits ...]
# Environment:
#   FUZZ_BUILD_DIR  build folder (default: build-fuzz next to this folder)
#   FUZZ_WORKERS    parallel libFuzzer jobs per target (default 1)
#   FUZZ_WORK_DIR   where working corpora, logs and crash inputs go
#                   (default: <build dir>/fuzz-work); the repo's corpus is
#                   only read
# A target with a finding leaves its crash input in <work>/<target>/artifacts
# and makes the script exit with status 1 after all targets have run; a
# target that could not run at all makes it exit with 2.
#   FUZZ_RUNNER     a command put before each target (e.g. "setarch x86_64 -R");
#                   optional
set -u
FUZZ_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$FUZZ_ROOT/fuzz/common.sh"
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }

if [ $# -lt 1 ]; then
  echo "usage: $0 <seconds> [targets...]   (targets: $FUZZ_ALL_TARGETS)" >&2
  exit 2
fi
SECS=$1; shift
TARGETS=${*:-$FUZZ_ALL_TARGETS}
BUILD=$(absolute "${FUZZ_BUILD_DIR:-$FUZZ_ROOT/build-fuzz}")
WORK=$(absolute "${FUZZ_WORK_DIR:-$BUILD/fuzz-work}")
WORKERS=${FUZZ_WORKERS:-1}
# The CI script may put a command before the binary; here nothing does.
FUZZ_RUNNER=${FUZZ_RUNNER:-}

# shellcheck disable=SC2086
fuzz_configure_and_build "$BUILD" $TARGETS || exit 1

# 0: no finding; 1: a finding (an input in artifacts/); 2: a target that
# could not run at all (a missing binary, a bad flag), which is no finding.
status=0
for t in $TARGETS; do
  extra=""
  [ "$WORKERS" -gt 1 ] && extra="-jobs=$WORKERS -workers=$WORKERS"
  echo "== fuzz_$t for ${SECS}s (workers: $WORKERS)"
  before=$(fuzz_findings "$WORK/$t")
  # shellcheck disable=SC2086
  if fuzz_run_one "$BUILD/fuzz/fuzz_$t" "$t" "$SECS" "$WORK/$t" $extra; then
    echo "   ok: $(fuzz_summary "$WORK/$t")"
  elif [ "$(fuzz_findings "$WORK/$t")" -gt "$before" ]; then
    status=1
    echo "   FINDING: see $WORK/$t/log and $WORK/$t/artifacts/"
    grep -E 'ERROR: |runtime error|SUMMARY|fuzz_[a-z]+: ' "$WORK/$t/log" | head -n 5 | sed 's/^/   /'
  else
    [ $status -eq 0 ] && status=2
    echo "   FAILED TO RUN (no finding): see $WORK/$t/log"
    tail -n 5 "$WORK/$t/log" | sed 's/^/   /'
  fi
done
exit $status
