#!/usr/bin/env python3
# The benchmarks' generated site: index.html and p1.htm .. p(N-1).htm in ROOT, each page linking to
# LINKS following pages and holding PICTURES pictures of its own (160x120 PNG files under img/).
# Usage: bench-site.py ROOT PAGES PICTURES LINKS
import os, struct, sys, zlib
root, pages, pics, links = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
os.makedirs(os.path.join(root, "img"), exist_ok=True)

def png(width, height, seed):
    rows = b"".join(b"\0" + bytes(((x * 7 + y * 3 + seed) % 256) for x in range(width * 3)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def name(i):
    return "index.html" if i == 0 else "p%d.htm" % i

for i in range(pages):
    targets = sorted({(i + 1 + k * (k + 1)) % pages for k in range(links)} - {i})
    body = ["<html><head><title>Page %d</title></head><body><h1>Page %d</h1>" % (i, i)]
    body += ['<p><a href="/%s">%s</a></p>' % (name(t) if t else "", "page %d" % t) for t in targets]
    for k in range(pics):
        pic = "img/p%d_%d.png" % (i, k)
        with open(os.path.join(root, pic), "wb") as f:
            f.write(png(160, 120, i * pics + k))
        body.append('<img src="/%s" alt="picture">' % pic)
    body.append("<p>" + "Some text of the page. " * 40 + "</p></body></html>")
    with open(os.path.join(root, name(i)), "w") as f:
        f.write("\n".join(body))
