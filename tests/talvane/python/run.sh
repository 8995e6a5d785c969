#!/bin/sh
# Installs the SDK into a scratch prefix, serves the engine simulator on a
# pseudo-terminal and runs the Python ctypes caller against the installed
# library. Arguments: build folder, engine-sim program, scratch folder, the
# exit code of a skipped test, and further arguments for the caller.
set -eu
build=$1 sim=$2 scratch=$3 skipped=$4
shift 4
# Without Python the caller cannot run: ctest shows the test as skipped.
if ! command -v python3 >/dev/null; then
  echo "python3 is not installed: skipped"
  exit "$skipped"
fi
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --component talvane --prefix "$scratch/prefix" >/dev/null
library=$(find "$scratch/prefix" -name libtalvane.so | head -n 1)
"$sim" --decode PYTHON --picture 64x48 >"$scratch/sim.out" 2>&1 &
simpid=$!
trap 'kill $simpid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$scratch/sim.out" ] && break
  sleep 0.05
done
path=$(head -n 1 "$scratch/sim.out")
XDG_CONFIG_DIRS="$scratch" python3 "$(dirname "$0")/ctypes_test.py" "$library" "$path" "$@"
