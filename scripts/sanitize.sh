#!/usr/bin/env bash
# Builds all host code with clang++ under ASan and UBSan into build-san/, with the fuzz targets,
# and runs every test there: the whole suite sanitized, then each fuzz target for
# PICEXE_FUZZ_SECONDS (default 20) on its corpus. The DOS stub is g++'s as always.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICEXE_FUZZ=ON \
  -DPICEXE_FUZZ_SECONDS="${PICEXE_FUZZ_SECONDS:-20}"
cmake --build build-san -j"$(nproc)"
ctest --test-dir build-san -j"$(nproc)" --output-on-failure
