#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, integration and the DOSBox end-to-end suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build -j"$(nproc)" --output-on-failure
