#!/usr/bin/env python3
"""Seeds the fuzz corpora from picture executables and images (run by hand, results committed).

make_seeds.py PICTURE.EXE... -- IMAGE...
The image target's seeds are the images behind a choice byte; the viewer target's are each
picture's header area, palette and rows behind a machine set-up that shows it, one per display
kind it suits."""
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).parent
HEADER_OFFSET, PALETTE_END, MZ = 3, 0x36 + 768, 64
# display kind, flags (bit 0 a VESA BIOS), granularity, window size, bytes per line, lines
MACHINES = {
    "cga": bytes([0, 0, 64, 64]) + struct.pack("<HH", 640, 480),
    "hercules": bytes([2, 0, 64, 64]) + struct.pack("<HH", 640, 480),
    "ega": bytes([3, 0, 64, 64]) + struct.pack("<HH", 640, 480),
    "vga": bytes([4, 0, 64, 64]) + struct.pack("<HH", 640, 480),
    "vesa": bytes([4, 1, 64, 64]) + struct.pack("<HH", 640, 480),
    "paradise": bytes([5, 0, 64, 64]) + struct.pack("<HH", 640, 480),
    "tseng": bytes([8, 1, 4, 64]) + struct.pack("<HH", 1024, 768),
}


FADES = 0x40  # the flag that lets a tail's /FAD fade


def viewer_seed(machine, tail, exe):
    stack_segment = struct.unpack_from("<H", exe, 0x0E)[0]
    rows = MZ + stack_segment * 16 + 512
    config = bytearray(MACHINES[machine])
    if b"/FAD" in tail:
        config[1] |= FADES
    return bytes(config) + bytes([len(tail)]) + tail + exe[MZ + HEADER_OFFSET:MZ + PALETTE_END] + exe[rows:]


def main():
    args = sys.argv[1:]
    split = args.index("--")
    pictures, images = args[:split], args[split + 1:]
    for path in map(pathlib.Path, pictures):
        exe = path.read_bytes()
        bits = struct.unpack_from("<h", exe, MZ + 0x11)[0]
        kinds = ["vga", "vesa", "paradise", "tseng"] if bits > 4 else ["ega", "vga"]
        if bits == 1:
            kinds = ["cga", "hercules", "ega"]
        for kind in kinds:
            tail = b" /W01 /FAD" if kind == "vga" else b""
            (HERE / "corpus/viewer" / f"{path.stem}_{kind}").write_bytes(viewer_seed(kind, tail, exe))
    for choice, path in enumerate(map(pathlib.Path, images)):
        (HERE / "corpus/image" / path.name).write_bytes(bytes([choice * 37 % 256]) + path.read_bytes())


main()
