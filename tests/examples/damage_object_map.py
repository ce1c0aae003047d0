#!/usr/bin/python3
# Copies an R13-2000 DWG (first argument) to the second argument with its object map damaged:
# the last entry of the map's first section names a handle one above its object's own.
import struct
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
count = struct.unpack_from('<I', data, 0x15)[0]
start = None
for i in range(count):
    number, seeker, _ = struct.unpack_from('<BII', data, 0x19 + i * 9)
    if number == 2:
        start = seeker
size = data[start] << 8 | data[start + 1]
pos, end, last = start + 2, start + size, None


def skip_modular(p):
    while data[p] & 0x80:
        p += 1
    return p + 1


while pos < end:
    last = pos
    pos = skip_modular(pos)  # handle delta
    pos = skip_modular(pos)  # offset delta
if last is None or data[last] >= 0x7F:
    sys.exit('no entry to damage')
data[last] += 1
open(sys.argv[2], 'wb').write(data)
