#!/usr/bin/env bash
# Sets up, builds, makes a picture executable from the built-in test card, runs it on the
# simulated PC (screen in demo/screen.png) and in DOSBox (screen in demo/dosbox.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
mkdir -p demo
build/tools/picexe/picexe make --test-card -o demo/CARD.EXE
build/tools/picexe/picexe info demo/CARD.EXE
build/tools/picexe/picexe run demo/CARD.EXE --display vga --args "/VER"
build/tools/picexe/picexe run demo/CARD.EXE --display vesa --args "/VSA" -o demo/screen.png
build/tools/picexe/picexe dosbox demo/CARD.EXE --machine svga_s3 --args "/VSA" -o demo/dosbox.png
echo "screens written to demo/screen.png (simulated PC) and demo/dosbox.png (DOSBox)"
