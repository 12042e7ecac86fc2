#!/usr/bin/python3
"""The first N payloads of a simulated JSON publisher (1: temperature, 2: flow), one a line.

Usage: json_pub_oracle.py INDEX N

Computed from the value model alone, in IEEE doubles: n counts from 1, x starts at 101 x
INDEX and steps as a 64-bit LCG, u is the top 53 bits of x over 2^53; the value is rounded to
hundredths with halves away from zero and written in its shortest form without ".0".
"""
import math
import sys

MASK = (1 << 64) - 1


def round_half_away(v):
    a = abs(v)
    r = math.floor(a)
    if a - r >= 0.5:
        r += 1
    return math.copysign(r, v)


def text(v):
    t = repr(v)
    return t[:-2] if t.endswith(".0") else t


def payloads(index, count):
    n = 0.0
    x = 101 * index
    for _ in range(count):
        n += 1
        x = (x * 6364136223846793005 + 1442695040888963407) & MASK
        u = (x >> 11) * 2.0**-53
        if index == 1:
            value = (0.8 * math.sin(n / 20) + 21.4) + (u - 0.5) * 0.1
        else:
            value = ((u - 0.5) * 2) * 0.3 + 12.6
        value = round_half_away(value * 100) / 100
        if index == 1:
            yield '{"t":%s,"unit":"\u00b0C"}' % text(value)
        else:
            yield '{"lpm":%s}' % text(value)


def main():
    index, count = int(sys.argv[1]), int(sys.argv[2])
    out = sys.stdout.buffer
    for p in payloads(index, count):
        out.write(p.encode("utf-8") + b"\n")


if __name__ == "__main__":
    main()
