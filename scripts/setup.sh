#!/bin/sh
# Installs the build tools and libraries Dorvan needs (Debian) and configures the build; then
# builds the targets named as arguments, or the whole tree when none is named.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
pkgs="build-essential cmake ninja-build clang libclang-rt-dev pkg-config \
qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libgtest-dev libgmock-dev libbenchmark-dev \
libsqlite3-dev python3 python3-dbfread python3-dbf xvfb xauth \
p7zip-full arj poppler-utils strace qt6-translations-l10n"
missing=""
for p in $pkgs; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
fi
build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
if [ "$#" -gt 0 ]; then
  cmake --build "$build" --parallel "$(nproc)" --target "$@"
else
  cmake --build "$build" --parallel "$(nproc)"
fi
