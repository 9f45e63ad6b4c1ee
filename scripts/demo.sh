#!/usr/bin/env bash
# Sets up, builds, makes a picture executable from the built-in test card and runs it on the
# simulated PC, writing the screen it shows to demo/screen.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
mkdir -p demo
build/tools/picexe/picexe make --test-card -o demo/CARD.EXE
build/tools/picexe/picexe info demo/CARD.EXE
build/tools/picexe/picexe run demo/CARD.EXE --display vga --args "/VER"
build/tools/picexe/picexe run demo/CARD.EXE --display vga --args "/VGA" -o demo/screen.png
echo "screen written to demo/screen.png"
