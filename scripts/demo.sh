#!/usr/bin/env bash
# Sets up, builds, makes a picture executable from a photograph (ImageMagick's built-in rose),
# runs it on the simulated PC (screen in demo/screen.png) and in DOSBox (demo/dosbox.png), and
# shows it on every simulated display kind (demo/sheet.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
mkdir -p demo
picexe=build/tools/picexe/picexe
convert rose: demo/rose.png
$picexe make demo/rose.png -o demo/ROSE.EXE --force --report
$picexe info demo/ROSE.EXE
$picexe run demo/ROSE.EXE --display vga --args "/VER"
$picexe run demo/ROSE.EXE --display vga -o demo/screen.png
$picexe dosbox demo/ROSE.EXE --machine svga_s3 -o demo/dosbox.png
$picexe sheet demo/ROSE.EXE -o demo/sheet.png
echo "screens written to demo/screen.png (simulated PC), demo/dosbox.png (DOSBox) and" \
    "demo/sheet.png (every display kind)"
