#!/bin/bash
# Fuzzes the report descriptor parser for SECONDS, starting from a copy of fuzz/corpus so the
# committed seeds stay as they are. Exits non-zero on any finding; the input is kept in
# BUILD_DIR/fuzz-findings/ and printed in hex. QUILLON_FUZZ_TARGET=fuzz_sysfs_uevent fuzzes
# the sysfs and uevent parsers instead, from fuzz/corpus-uevent.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [more libFuzzer flags, e.g. -jobs=8 or -runs=N]
set -u

build=$(cd "${1:?build directory (configured with -DQUILLON_FUZZ=ON)}" && pwd) || exit 2
seconds=${2:?seconds}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
target=${QUILLON_FUZZ_TARGET:-fuzz_report_descriptor}
case $target in
fuzz_report_descriptor) seeds=$here/corpus ;;
fuzz_sysfs_uevent) seeds=$here/corpus-uevent ;;
*) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac
fuzzer=$build/fuzz/$target
if [ ! -x "$fuzzer" ]; then
    echo "no $fuzzer; build it with:" >&2
    echo "  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUILLON_FUZZ=ON" >&2
    echo "  cmake --build build-fuzz --target $target" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp "$seeds"/* "$work/corpus/"
mkdir -p "$build/fuzz-findings" && findings=$(mktemp -d "$build/fuzz-findings/$(date +%Y%m%d-%H%M%S)-XXXX") || exit 2

# From the scratch folder: with -jobs libFuzzer writes its fuzz-N.log files to the current one.
cd "$work" || exit 2
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$@" "$work/corpus"
status=$?
if ls fuzz-*.log >/dev/null 2>&1; then
    [ "$status" -ne 0 ] && tail -n 40 fuzz-*.log >&2
    total=$(cat fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n }')
    echo "executions over all jobs: ${total:-unknown}"
fi

# A crash in one of several jobs need not reach the exit status, so look for saved inputs too.
found=0
for input in "$findings"/*; do
    [ -e "$input" ] || continue
    found=1
    echo "FINDING $input: $(xxd -p "$input" | tr -d '\n')" >&2
done
rmdir "$findings" 2>/dev/null
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzzing failed (status $status)" >&2
    exit 1
fi
