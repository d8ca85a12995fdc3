# Shared by run.sh and ci-fuzz.sh: configure and build the fuzz targets with
# clang, and run one target for a given time. Sourced, not executed.

FUZZ_ALL_TARGETS="bmp jpeg number render png tiff fits ser"

# fuzz_configure_and_build <build dir> <targets...>
fuzz_configure_and_build() {
  _dir=$1; shift
  if [ ! -f "$_dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$FUZZ_ROOT" -B "$_dir" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROSK_FUZZ=ON \
      -DTROSK_BUILD_TESTS=OFF -DTROSK_BUILD_BENCH=OFF >/dev/null || return 1
  fi
  _t=""
  for _w in "$@"; do _t="$_t fuzz_$_w"; done
  # shellcheck disable=SC2086
  cmake --build "$_dir" --target $_t -- -j"${FUZZ_BUILD_JOBS:-2}"
}

# Extra libFuzzer flags per target.
fuzz_flags() {
  case $1 in
    number) echo "-max_len=4096 -use_value_profile=1 -dict=$FUZZ_ROOT/fuzz/number.dict" ;;
    render) echo "-max_len=1024" ;;
    bmp) echo "-max_len=70000 -dict=$FUZZ_ROOT/fuzz/bmp.dict" ;;
    jpeg) echo "-max_len=70000 -dict=$FUZZ_ROOT/fuzz/jpeg.dict" ;;
    png) echo "-max_len=70000 -dict=$FUZZ_ROOT/fuzz/png.dict" ;;
    tiff) echo "-max_len=70000" ;;
    fits) echo "-max_len=70000 -dict=$FUZZ_ROOT/fuzz/fits.dict" ;;
    ser) echo "-max_len=70000 -dict=$FUZZ_ROOT/fuzz/ser.dict" ;;
  esac
}

# Executions per target of the CI run: about a minute each on the CI machine
# (two targets at a time), from the rates its runs showed.
fuzz_ci_runs() {
  case $1 in
    number) echo 900000 ;;
    render) echo 40000 ;;
    bmp) echo 110000 ;;
    jpeg) echo 130000 ;;
    png) echo 550000 ;;
    tiff) echo 250000 ;;
    fits) echo 70000 ;;
    ser) echo 300000 ;;
  esac
}

# AddressSanitizer options per target. CFITSIO asks calloc for whatever a
# header claims and reports a null answer as its memory error; the sanitizer
# must answer null too instead of stopping the run. CFITSIO is built without
# frame pointers: only the slow unwinder gives its allocations the whole
# stack that the target's leak suppression matches.
fuzz_asan_options() {
  case $1 in
    fits) echo "abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:fast_unwind_on_malloc=0" ;;
    *) echo "abort_on_error=1:detect_leaks=1:allocator_may_return_null=0" ;;
  esac
}

# fuzz_run_one <binary> <target> <seconds> <work dir> [extra libFuzzer flags]
# FUZZ_RUNNER, when set, is put before the binary (a command and its words);
# unset or empty, the binary runs as it is (the scripts run under set -u).
# Fuzzes in <work dir>/corpus (seeded from the repo's corpus and crashers on
# first use); new crash inputs land in <work dir>/artifacts. The log is
# <work dir>/log. Returns libFuzzer's exit status (0: no finding).
fuzz_run_one() {
  _bin=$1; _what=$2; _secs=$3; _work=$4; shift 4
  mkdir -p "$_work/corpus" "$_work/artifacts"
  if [ -z "$(ls -A "$_work/corpus")" ]; then
    cp "$FUZZ_ROOT/fuzz/corpus/$_what/"* "$_work/corpus/" 2>/dev/null || true
    cp "$FUZZ_ROOT/fuzz/crashers/$_what/"* "$_work/corpus/" 2>/dev/null || true
  fi
  # With -jobs libFuzzer writes fuzz-<n>.log into the current folder.
  # shellcheck disable=SC2046,SC2086
  (cd "$_work" && ASAN_OPTIONS="${ASAN_OPTIONS:-$(fuzz_asan_options "$_what")}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}" \
  ${FUZZ_RUNNER:-} "$_bin" -max_total_time="$_secs" -timeout=25 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$_work/artifacts/" $(fuzz_flags "$_what") "$@" \
    "$_work/corpus" >"$_work/log" 2>&1)
}

# fuzz_findings <work dir>: how many crash, leak, timeout and out-of-memory
# inputs libFuzzer has left in <work dir>/artifacts.
fuzz_findings() {
  find "$1/artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \) 2>/dev/null | wc -l
}

# fuzz_summary <work dir>: executions, time, coverage and corpus of the last run.
fuzz_summary() {
  _runs=$(grep -E '^stat::number_of_executed_units:' "$1/log" | tail -n 1 | awk '{print $2}')
  _time=$(grep -E '^Done [0-9]+ runs in' "$1/log" | tail -n 1 | sed 's/.* in \([0-9]*\) second.*/\1/')
  _cov=$(grep -E '^#[0-9]+' "$1/log" | tail -n 1 | sed -n 's/.*\(cov: [0-9]*\).*\(ft: [0-9]*\).*\(corp: [0-9]*\/[0-9]*[a-zA-Z]*\).*/\1 \2 \3/p')
  echo "runs=${_runs:-?} seconds=${_time:-?} ${_cov:-}"
}
