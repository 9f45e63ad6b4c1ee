#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, integration and the DOSBox end-to-end suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
status=0
ctest --test-dir build -j"$(nproc)" --output-on-failure || status=$?
# The DOSBox matrix's cases per engine and machine type, which ctest shows only for a failing test.
build/tests/dosbox/viewer_dosbox_tests --gtest_filter=DosboxMatrix.Summary |
    sed -n '/cases per machine type/,/^  both engines/p'
exit "$status"
