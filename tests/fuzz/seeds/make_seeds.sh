#!/usr/bin/env bash
# Writes the seeds of zip_fuzz and deflate64_fuzz with tools that are not ours: Debian's 7-Zip
# (package 7zip, command 7zz) and Python's zipfile. The seeds are committed; rerun to remake them:
#   tests/fuzz/seeds/make_seeds.sh
#
# zip_fuzz/        small archives: 7-Zip's Deflate64 (one of them reaching back beyond 32 KiB),
#                  Deflate, Copy, BZip2, LZMA and XZ methods; Python's stored, deflate, bzip2 and LZMA
#                  entries with a folder, a UTF-8 name and a comment, one with ZIP64 fields, and
#                  one with names that climb out of the folder or start with a root or a drive.
# deflate64_fuzz/  the raw Deflate64 streams cut out of 7-Zip's Deflate64 archives.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
command -v 7zz >/dev/null || { echo "7zz is missing: apt-get install 7zip" >&2; exit 1; }

python3 - "$work" <<'PY'
import os, random, sys
root = sys.argv[1]
r = random.Random(20240902)

def put(path, data):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(data)

def text(n):
    vocabulary = ["zip", "entry", "folder", "window", "block", "stored", "header", "length"]
    return (" ".join(r.choice(vocabulary) for _ in range(n // 5))[:n - 1] + "\n").encode()

noise = lambda n: bytes(r.getrandbits(8) for _ in range(n))
put("small/readme.txt", text(700))
put("small/data/table.bin", bytes(range(64)) * 6)
put("small/data/empty.txt", b"")
block = bytes(r.choice(b"xy") for _ in range(34_000))
put("far/far.bin", block + block)
put("mixed/mixed.bin", noise(1_500) + b"abc " * 500 + noise(500))
PY
find "$work" -exec touch -h -d '2024-09-01 12:00:00 UTC' {} +

zips="$here/zip_fuzz"
raw="$here/deflate64_fuzz"
mkdir -p "$zips" "$raw"
rm -f "$zips"/* "$raw"/*
sevenzip() { # archive, source folder, 7zz options...
    local archive="$1" folder="$2"; shift 2
    (cd "$work/$folder" && 7zz a -tzip "$@" -bso0 -bsp0 "$zips/$archive" ./*)
}
sevenzip 7z_deflate64.zip small -mm=Deflate64
sevenzip 7z_deflate64_far.zip far -mm=Deflate64
sevenzip 7z_deflate64_mixed.zip mixed -mm=Deflate64 -mx=9
sevenzip 7z_deflate.zip small -mm=Deflate
sevenzip 7z_copy.zip small -mm=Copy
sevenzip 7z_bzip2.zip small -mm=BZip2
sevenzip 7z_lzma.zip small -mm=LZMA
sevenzip 7z_xz.zip small -mm=XZ

python3 - "$work" "$zips" "$raw" <<'PY'
import os, sys, zipfile
work, zips, raw = sys.argv[1:]
small = os.path.join(work, "small")
with zipfile.ZipFile(os.path.join(zips, "py_methods.zip"), "w") as z:
    z.comment = b"written by Python's zipfile"
    z.write(os.path.join(small, "readme.txt"), "stored.txt", zipfile.ZIP_STORED)
    z.write(os.path.join(small, "readme.txt"), "deflate.txt", zipfile.ZIP_DEFLATED)
    z.write(os.path.join(small, "readme.txt"), "bzip2.txt", zipfile.ZIP_BZIP2)
    z.write(os.path.join(small, "data/table.bin"), "lzma.bin", zipfile.ZIP_LZMA)
    z.writestr(zipfile.ZipInfo("folder/"), b"")
    z.writestr(zipfile.ZipInfo("folder/gr\u00fc\u00dfe.txt", (2024, 9, 1, 12, 0, 0)), "Gr\u00fc\u00dfe\n", zipfile.ZIP_DEFLATED)
# Names that aim outside the folder; the reader must refuse them, and the fuzzer starts from them.
with zipfile.ZipFile(os.path.join(zips, "py_names.zip"), "w") as z:
    for name in ["inside/../kept.txt", "../outside.txt", "a/b/../../../up.txt", "/absolute.txt",
                 "C:\\drive.txt", "back\\slash.txt", "./dot/./file.txt"]:
        z.writestr(zipfile.ZipInfo(name, (2024, 9, 1, 12, 0, 0)), name.encode(), zipfile.ZIP_STORED)
with zipfile.ZipFile(os.path.join(zips, "py_zip64.zip"), "w") as z:
    with z.open(zipfile.ZipInfo("zip64.txt"), "w", force_zip64=True) as f:
        f.write(open(os.path.join(small, "readme.txt"), "rb").read())

# The Deflate64 entries' data, cut out behind their local headers.
for archive in sorted(os.listdir(zips)):
    path = os.path.join(zips, archive)
    data = open(path, "rb").read()
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if info.compress_type != 9:
                continue
            at = info.header_offset
            start = at + 30 + int.from_bytes(data[at + 26:at + 28], "little") + int.from_bytes(data[at + 28:at + 30], "little")
            name = archive[:-4] + "-" + info.filename.replace("/", "_") + ".raw"
            open(os.path.join(raw, name), "wb").write(data[start:start + info.compress_size])
PY
ls -l "$zips" "$raw"
