#!/usr/bin/env python3
"""Plays damaged cards and backups through the player and counts what went wrong.

Writes the demo recording as a raw backup and as a card image with the demo-card tool of a build, makes seeded
mutants of them (headers, index records, page trailers, page sizes, times, picture data, truncation), and runs
each: backups through the player (`-f`, first recording played at once, offscreen), card images through
`card-probe trips` and `card-probe play`, as the player has no way to open an image file. Every run is bounded in
time. A run counts as a crash when it ended by a signal, or the player ended by itself with a failure (the probe
refuses a source it cannot open with one), as a sanitizer report when its output holds one, and as a hang when
the player's user-interface thread sat in a lock wait at every look near the end of its time (an idle window
waits in poll instead).

Meant for a sanitizer build; the same seed gives the same mutants, so a failing one is made again by its number:

    tools/damaged_cards/damaged_cards.py build/test --count 300 --seed 1 [--only 17] [--keep DIR]
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SECTOR = 512
CHECKSUM_AT = 0x1FC
# Where a raw backup and a card image (layout base 0) keep their header copies, index copies and data.
LAYOUTS = {
    "backup": {"headers": (0x1FFFC00,), "indexes": (0,), "data": 0x2000000},
    "image": {"headers": (0x6000000, 0x7000000), "indexes": (0x8000000, 0xA000000), "data": 0x18000000},
}
TRAILER_MAGICS = (struct.pack(">I", 0x83062437), struct.pack("<I", 0x83062437))
HEADER_MAGICS = (0x6F6F6F6F, 0x78964124, 0x4F4F4F4F, 0x6B6B6B6B, 0, 0x12345678)  # 64 KiB, 16 KiB pages
WILD_WORDS = (0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x01000000)
SANITIZER_MARKS = (b"ERROR: AddressSanitizer", b"runtime error:", b"ERROR: LeakSanitizer",
                   b"WARNING: ThreadSanitizer", b"ERROR: UndefinedBehaviorSanitizer")

# Offsets of the fields a damaged card gets wrong: header, index record, page trailer.
HEADER_FIELDS = {"magic": (0x000, 4), "blocks": (0x00C, 2), "created": (0x00E, 6), "mode": (0x016, 1),
                 "pages_per_block": (0x01A, 2)}
INDEX_FIELDS = {"magic": (0x000, 4), "block_seq": (0x004, 4), "events": (0x008, 0xC0), "first_page": (0x0C8, 4),
                "start": (0x0CC, 6), "page_flag": (0x0D2, 1), "event_class": (0x0D4, 1), "event_count": (0x0D5, 1),
                "last_page": (0x0D8, 4), "end": (0x0DC, 6), "device": (0x0EC, 2)}
TRAILER_FIELDS = {"sequence": (0x004, 4), "date": (0x008, 6), "channel": (0x00E, 1), "page_flag": (0x00F, 1),
                  "sample_count": (0x011, 1), "event_type": (0x016, 2), "first_frame": (0x018, 4),
                  "second_date": (0x01C, 6), "samples": (0x024, 0x130), "gps": (0x154, 0xA8)}


def checksum(sector):
    total = 0
    for (word,) in struct.iter_unpack("<I", sector[:CHECKSUM_AT]):
        total ^= word
    return total


def wild_bytes(rng, size):
    """A value a damaged card may hold in a field of `size` bytes: an extreme, a near miss or noise."""
    choice = rng.random()
    if size in (1, 2, 4) and choice < 0.5:
        word = rng.choice(WILD_WORDS)
        return struct.pack("<I", word)[:size] if rng.random() < 0.5 else struct.pack(">I", word)[4 - size:]
    if size == 6 and choice < 0.6:  # a date: legacy bytes out of range or a wild new-format count
        if rng.random() < 0.5:
            return bytes([rng.choice((0, 99, 224, 255)), rng.choice((0, 13, 255)), rng.choice((0, 32, 255)),
                          rng.choice((0, 24, 255)), rng.choice((0, 60, 255)), rng.choice((0, 60, 255))])
        return struct.pack("<I", rng.choice(WILD_WORDS + (rng.getrandbits(32),))) + bytes(2)
    if choice < 0.8:
        return bytes(rng.choice((0x00, 0xFF)) for _ in range(size))
    return rng.randbytes(size)


class Mutant:
    """A copy of a base file with damage written into it; `notes` says what."""

    def __init__(self, base, path, rng, image):
        self.path, self.rng, self.notes = path, rng, []
        self.layout = LAYOUTS["image" if image else "backup"]
        subprocess.run(["cp", "--sparse=always", str(base), str(path)], check=True)
        self.size = path.stat().st_size
        self.file = open(path, "r+b")
        self.index_sectors = self.find_index_sectors()
        self.trailers = self.find_trailers()

    def read(self, offset, size):
        self.file.seek(offset)
        return self.file.read(size)

    def write(self, offset, data):
        self.file.seek(offset)
        self.file.write(data)

    def damage_field(self, sector_offset, fields, what, keep_checksum):
        name = self.rng.choice(list(fields))
        at, size = fields[name]
        sector = bytearray(self.read(sector_offset, SECTOR))
        if len(sector) < SECTOR:
            return
        summed = struct.unpack_from("<I", sector, CHECKSUM_AT)[0] == checksum(sector)
        if name == "magic" and what == "header":
            sector[at:at + size] = struct.pack(self.rng.choice("<>") + "I", self.rng.choice(HEADER_MAGICS))
        else:
            sector[at:at + size] = wild_bytes(self.rng, size)
        if summed and keep_checksum:
            struct.pack_into("<I", sector, CHECKSUM_AT, checksum(sector))
        self.write(sector_offset, bytes(sector))
        self.notes.append(f"{what} {name} @{sector_offset:#x}{' (checksum kept)' if summed and keep_checksum else ''}")

    def find_index_sectors(self):
        sectors = []
        for index in self.layout["indexes"]:
            for offset in range(index, index + 64 * SECTOR, SECTOR):
                if any(self.read(offset, SECTOR)):
                    sectors.append(offset)
        return sectors

    def find_trailers(self):
        found = []
        for start in range(self.layout["data"], self.size, 1 << 22):
            chunk = self.read(start, 1 << 22)
            for magic in TRAILER_MAGICS:
                at = chunk.find(magic)
                while at >= 0 and len(found) < 4096:
                    found.append(start + at)
                    at = chunk.find(magic, at + 1)
        return found

    def damage(self):
        kinds = ["header", "index", "trailer", "trailer", "times", "pages", "truncate"]
        for _ in range(self.rng.randint(1, 3)):
            kind = self.rng.choice(kinds)
            keep = self.rng.random() < 0.85
            if kind == "header":
                self.damage_field(self.rng.choice(self.layout["headers"]), HEADER_FIELDS, "header", keep)
            elif kind == "index" and self.index_sectors:
                self.damage_field(self.rng.choice(self.index_sectors), INDEX_FIELDS, "index", keep)
            elif kind == "trailer" and self.trailers:
                self.damage_field(self.rng.choice(self.trailers), TRAILER_FIELDS, "trailer", keep)
            elif kind == "times":
                self.damage_times(keep)
            elif kind == "pages":
                self.damage_pages()
            elif kind == "truncate":
                cut = self.rng.randint(self.layout["headers"][0], self.size)
                os.truncate(self.path, cut)
                self.size = cut
                self.trailers = [at for at in self.trailers if at + SECTOR <= cut]
                self.notes.append(f"truncated at {cut:#x}")

    def damage_times(self, keep):
        """Wild starts and ends in every index record and wild dates in up to 40 page trailers."""
        for offset in self.index_sectors:
            for field in ("start", "end"):
                sector = bytearray(self.read(offset, SECTOR))
                summed = struct.unpack_from("<I", sector, CHECKSUM_AT)[0] == checksum(sector)
                at, size = INDEX_FIELDS[field]
                sector[at:at + size] = wild_bytes(self.rng, size)
                if summed and keep:
                    struct.pack_into("<I", sector, CHECKSUM_AT, checksum(sector))
                self.write(offset, bytes(sector))
        for offset in self.rng.sample(self.trailers, min(len(self.trailers), 40)):
            self.write(offset + TRAILER_FIELDS["date"][0], wild_bytes(self.rng, 6))
        self.notes.append("wild times")

    def damage_pages(self):
        start = self.layout["data"]
        if start >= self.size:
            return
        for _ in range(self.rng.randint(1, 8)):
            at = self.rng.randrange(start, self.size)
            self.write(at, self.rng.randbytes(self.rng.choice((1, 4, 64, 4096))))
        self.notes.append("picture data")

    def close(self):
        self.file.close()


def main_thread_waits_on_lock(pid):
    try:
        return "futex" in Path(f"/proc/{pid}/task/{pid}/wchan").read_text()
    except OSError:
        return False


def run_bounded(command, env, seconds, watch_hang):
    """Runs a command for at most `seconds`; returns (ran out of time, exit status, output, hung)."""
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen(command, env=env, stdout=output, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + seconds
        looks = []
        while process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.5)
            if watch_hang and deadline - time.monotonic() < 4:
                looks.append(main_thread_waits_on_lock(process.pid))
        timed_out = process.poll() is None
        if timed_out:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        output.seek(0)
        return timed_out, process.returncode, output.read(), bool(looks) and all(looks)


def play(build, mutant, image, seconds, home):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VANTOR2_NO_DEVICES="1", VANTOR2_HOME=str(home), TZ="UTC0",
               ASAN_OPTIONS="detect_leaks=0", UBSAN_OPTIONS="print_stacktrace=1")
    if not image:
        return [run_bounded([str(build / "vantor2-player"), "-f", str(mutant)], env, seconds, True)]
    probe = str(build / "tools/card_probe/card-probe")
    source = f"image:{mutant}"
    return [run_bounded([probe, "trips", source], env, seconds, False),
            run_bounded([probe, "play", source, "--rate", "1", "--seconds", "30"], env, seconds, False)]


def run_one(args, bases, number, work):
    rng = random.Random(f"{args.seed}:{number}")
    image = rng.random() < args.image_share
    base = bases["image" if image else "backup"]
    folder = Path(tempfile.mkdtemp(prefix=f"mutant{number}-", dir=work))
    mutant_path = folder / ("card.img" if image else "card.sd")
    mutant = Mutant(base, mutant_path, rng, image)
    mutant.damage()
    mutant.close()
    (folder / "Config.ini").write_bytes(b"[Config]\r\nAutoPlayFirstRecord=1\r\n")
    results = play(args.build, mutant_path, image, args.seconds, folder)
    verdict = {"crash": False, "sanitizer": False, "hang": False}
    log = b""
    for timed_out, status, output, hung in results:
        verdict["sanitizer"] |= any(mark in output for mark in SANITIZER_MARKS)
        # The probe refuses a source it cannot open with a failure status; a signal is a crash either way.
        verdict["crash"] |= not timed_out and (status < 0 or (not image and status != 0))
        verdict["hang"] |= hung
        log += output
    if any(verdict.values()) and args.keep:
        keep = args.keep / f"mutant{number}"
        keep.mkdir(exist_ok=True)
        subprocess.run(["cp", "--sparse=always", str(mutant_path), str(keep)], check=True)
        (keep / "output.txt").write_bytes(log)
    shutil.rmtree(folder, ignore_errors=True)
    return number, ("image" if image else "backup"), mutant.notes, verdict


def write_bases(build, work):
    writer = build / "tools/demo_card/vantor2-demo-card"
    bases = {"backup": work / "demo.sd", "image": work / "demo.img"}
    for path in bases.values():
        subprocess.run([str(writer), str(path)], check=True, stdout=subprocess.DEVNULL)
    return bases


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path, help="build folder (a sanitizer build)")
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--seed", default="1")
    parser.add_argument("--only", type=int, action="append", help="run only this mutant number (repeatable)")
    parser.add_argument("--seconds", type=float, default=20.0, help="time each run may take")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--image-share", type=float, default=0.25, help="share of mutants made from the card image")
    parser.add_argument("--keep", type=Path, help="folder that keeps every failing mutant and its output")
    args = parser.parse_args()
    args.build = args.build.resolve()
    if args.keep:
        args.keep.mkdir(parents=True, exist_ok=True)
    numbers = args.only or range(args.count)
    work = Path(tempfile.mkdtemp(prefix="damaged-cards-"))
    counts = {"runs": 0, "crash": 0, "sanitizer": 0, "hang": 0}
    try:
        bases = write_bases(args.build, work)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for number, kind, notes, verdict in pool.map(lambda n: run_one(args, bases, n, work), numbers):
                counts["runs"] += 1
                for key, value in verdict.items():
                    counts[key] += value
                failed = [key for key, value in verdict.items() if value]
                if failed:
                    print(f"mutant {number} ({kind}: {'; '.join(notes)}): {', '.join(failed)}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(" ".join(f"{key}={value}" for key, value in counts.items()))
    return 1 if counts["crash"] or counts["sanitizer"] or counts["hang"] else 0


if __name__ == "__main__":
    sys.exit(main())
