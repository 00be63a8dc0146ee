#!/usr/bin/env python3
"""Writes a stand-in for the Battle.net agent's product.db: binary noise of the
given size holding thousands of short printable runs (field names, locales,
version strings) and a few install paths, as the real file does.

usage: make_product_db.py OUTPUT [SIZE_BYTES]   (default 33554432, 32 MiB)
"""
import random
import sys

WORDS = [b"agent", b"enUS", b"deDE", b"frFR", b"region", b"eu", b"us", b"retail",
         b"classic", b"wow", b"wow_classic", b"prometheus", b"battle.net", b"Overwatch",
         b"install", b"version", b"1.15.2.54332", b"11.0.2.56421", b"playable",
         b"update", b"background_download", b"shared_container", b"launcher"]

PATHS = [b"C:\\Program Files (x86)\\World of Warcraft",
         b"D:/Games/World of Warcraft/",
         b"E:\\Blizzard\\World of Warcraft\\_classic_",
         b"C:/Program Files (x86)/World of Warcraft/_retail_"]


def main():
    output = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 33554432
    rng = random.Random(2024)
    data = bytearray(rng.randbytes(size))
    # Short printable runs, each closed by a control byte on both sides.
    for _ in range(size // 1024):
        run = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))
        at = rng.randrange(1, size - len(run) - 1)
        data[at - 1] = 0
        data[at:at + len(run)] = run
        data[at + len(run)] = 0x12
    # A few install paths, each inside a longer field.
    for i in range(8):
        run = b"wow" + b"\x00" + PATHS[i % len(PATHS)] + b"\x1a"
        at = rng.randrange(0, size - len(run))
        data[at:at + len(run)] = run
    with open(output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
