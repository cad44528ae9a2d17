#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (warnings as errors, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test
# Many suites spend most of their time waiting on simulated devices and timers rather than on a core,
# so a machine with few cores still runs four at a time (walks keep their own limit of slots).
jobs=$(nproc)
if [ "$jobs" -lt 4 ]; then jobs=4; fi
ctest --preset test -j "$jobs"
