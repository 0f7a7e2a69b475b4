"""The benchmark's second peer: OpenCV's remap, a tuned resampler, on the picture
that `wavelle-host.exe bench --write-image` wrote.

    remap_peer.py PICTURE STYLE METHOD THREADS RUNS CACHE

Resamples PICTURE (RGB, 8 bits) through a precomputed map of the style's own shape
(Amount 50, Ridges 5, as the benchmark's runs of the filter), converted once to
CV_16SC2 by cv2.convertMaps, with INTER_LINEAR (METHOD bilinear) or INTER_CUBIC
(bicubic), edges replicated as the filter's resampler takes them. THREADS is 1 or
"all" (OpenCV's default count). Prints the median milliseconds of RUNS calls into
an output image made beforehand, after one untimed call. The maps are built on
first use and kept in the directory CACHE, since building one takes longer than
the remaps themselves. The filter also computes its map; remap only resamples.
"""
import os
import sys
import time

import cv2
import numpy as np

AMOUNT, RIDGES = 50, 5
METHODS = {"bilinear": cv2.INTER_LINEAR, "bicubic": cv2.INTER_CUBIC}


def style_map(rows, cols, style):
    """Source columns and rows (float32) of every output pixel: the filter's
    geometry in floating point, the shorter side stretched to the longer one."""
    y, x = np.mgrid[0:rows, 0:cols].astype(np.float64)
    ycent, xcent = rows // 2, cols // 2
    dx, dy = x - xcent, y - ycent
    if cols > rows:
        dy *= cols / rows
    elif rows > cols:
        dx *= rows / cols
    radius = np.hypot(dx, dy)  # pixels
    fade = max(rows, cols) / 2
    envelope = np.clip(1 - radius / fade, 0, 1)
    height = envelope * (1 - np.cos(2 * np.pi * RIDGES * envelope))
    if style == "around":
        angle = -AMOUNT / 57 * height
        cos, sin = np.cos(angle), np.sin(angle)
        dx, dy = dx * cos - dy * sin, dx * sin + dy * cos
    elif style == "out":
        pull = 2 * AMOUNT * height / 8  # the filter's pull is in eighths of a pixel
        ratio = np.where(radius > 0, (radius - pull) / np.maximum(radius, 1e-9), 1)
        dx, dy = dx * ratio, dy * ratio
    elif style == "pond":
        shift = AMOUNT * height
        dx, dy = dx + shift, dy + shift
    else:
        raise SystemExit("remap_peer.py: unknown style " + style)
    if cols > rows:
        dy *= rows / cols
    elif rows > cols:
        dx *= cols / rows
    return (dx + xcent).astype(np.float32), (dy + ycent).astype(np.float32)


def cached_maps(cache, rows, cols, style):
    first = os.path.join(cache, "remap-%s-%dx%d-xy.npy" % (style, cols, rows))
    second = os.path.join(cache, "remap-%s-%dx%d-fraction.npy" % (style, cols, rows))
    if not (os.path.exists(first) and os.path.exists(second)):
        map_x, map_y = style_map(rows, cols, style)
        xy, fraction = cv2.convertMaps(map_x, map_y, cv2.CV_16SC2)
        np.save(first, xy)
        np.save(second, fraction)
    return np.load(first), np.load(second)


def main(argv):
    if len(argv) != 7:
        raise SystemExit(__doc__)
    picture, style, method, threads, runs, cache = argv[1:]
    if method not in METHODS:
        raise SystemExit("remap_peer.py: unknown method " + method)
    if threads != "all":
        cv2.setNumThreads(int(threads))
    image = cv2.imread(picture, cv2.IMREAD_COLOR)
    if image is None:
        raise SystemExit("remap_peer.py: cannot read " + picture)
    rows, cols = image.shape[:2]
    xy, fraction = cached_maps(cache, rows, cols, style)
    output = np.empty_like(image)
    times = []
    for i in range(int(runs) + 1):
        start = time.perf_counter()
        cv2.remap(image, xy, fraction, METHODS[method], dst=output, borderMode=cv2.BORDER_REPLICATE)
        if i > 0:
            times.append((time.perf_counter() - start) * 1000)
    times.sort()
    middle = len(times) // 2
    median = times[middle] if len(times) % 2 else (times[middle - 1] + times[middle]) / 2
    print("%.2f %d" % (median, cv2.getNumThreads()))


if __name__ == "__main__":
    main(sys.argv)
