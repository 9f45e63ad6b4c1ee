#!/usr/bin/env bash
# Sets up, builds, and makes picture executables from a photograph that Debian ships (a flower
# from mate-backgrounds, 1600 x 1203): demo/FLOWER.EXE as make picks by default (256 colours,
# which every VGA shows) and demo/FLOWEGA.EXE for the EGA's 16 colours. Runs the first on the
# simulated PC (demo/screen.png) and in DOSBox (demo/dosbox.png), and shows each on every
# simulated display kind (demo/sheet.png, demo/sheet-ega.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
mkdir -p demo
picexe=build/tools/picexe/picexe
photo=/usr/share/backgrounds/mate/nature/FreshFlower.jpg
$picexe make "$photo" -o demo/FLOWER.EXE --force --report
$picexe make "$photo" --target ega -o demo/FLOWEGA.EXE --force
$picexe info demo/FLOWER.EXE
$picexe run demo/FLOWER.EXE --display vga --args "/VER"
$picexe run demo/FLOWER.EXE --display vga -o demo/screen.png --force
$picexe dosbox demo/FLOWER.EXE --machine svga_s3 -o demo/dosbox.png
$picexe sheet demo/FLOWER.EXE -o demo/sheet.png --force
$picexe sheet demo/FLOWEGA.EXE -o demo/sheet-ega.png --force
echo "open demo/sheet.png first: FLOWER.EXE as every simulated display kind shows it;" \
    "demo/sheet-ega.png does the same for FLOWEGA.EXE, demo/screen.png is the VGA's own" \
    "320 x 200 screen and demo/dosbox.png DOSBox's window"
