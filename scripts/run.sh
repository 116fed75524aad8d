#!/bin/sh
# Set-up and a build of the program alone (no tests), then start Dorvan in its program folder
# (the folder current at start).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" dorvan
folder="${DORVAN_FOLDER:-$HOME/Dorvan}"
mkdir -p "$folder"
cd "$folder"
exec "$here/build/src/app/dorvan"
