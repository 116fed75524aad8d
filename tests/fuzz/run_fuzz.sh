#!/bin/sh
# Makes the seed tables, then runs the fuzz target for a bounded time. A crash, a sanitizer
# report, an escaped exception, a broken promise of the engine or a hang ends the fuzzer with a
# non-zero status and fails the test; the input that did it is left in fuzz_run/artifacts.
#
#   run_fuzz.sh FUZZER SEED_MAKER WORK_FOLDER FOREIGN_SEED_SCRIPT DICTIONARY
set -eu
fuzzer=$1
seed_maker=$2
work=$3
foreign_script=$4
dictionary=$5
seconds=${DORVAN_FUZZ_SECONDS:-60}

rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
# Tables written by another program, where Debian's python3-dbf is installed.
if /usr/bin/python3 -c 'import dbf' 2>/dev/null; then
  /usr/bin/python3 "$foreign_script" "$work/foreign"
fi
"$seed_maker" "$work/seeds" "$work/foreign"

exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
  -dict="$dictionary" -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$work/seeds"
