#!/bin/sh
# Set-up and build, then every test (engine, logic, forms offscreen, fuzzing for a bounded time).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
cd "$here/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
