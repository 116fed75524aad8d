#!/bin/sh
# Set-up and build, then every test (engine, logic, forms offscreen, fuzzing for a bounded time).
# The tree is also built with GCC, Debian's default compiler, with its warnings as errors.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
gcc_build="$here/build-gcc"
if [ ! -f "$gcc_build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$gcc_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=-Werror
fi
cmake --build "$gcc_build" --parallel "$(nproc)"
cd "$here/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
