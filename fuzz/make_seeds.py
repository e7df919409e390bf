#!/usr/bin/env python3
"""Makes the seed corpus of the MXF fuzz target (fuzz/corpus/mxf_open_fuzz/) from the real fixtures: every
essence element's value is cut to its first bytes, and the partition packs (ThisPartition,
PreviousPartition, FooterPartition, BodyOffset), the random index pack and the index table
segments (stream offsets, slice offsets, CBR byte counts and deltas) are rewritten to the new
positions, so that each seed is a small, consistent MXF file (under 64 KiB).

Beside them, a cut of the hostile file whose random index points at every essence KLV, to a
hundred KLVs: the same structure at a twentieth of the cost of an execution.

usage: make_seeds.py [FIXTURE_DIR [OUT_DIR]]"""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
fixtures = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'tests', 'fixtures')
out_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, 'corpus', 'mxf_open_fuzz')
# Files without run-in; the run-in variants add nothing a mutation cannot.
BASES = ['mpeg2_longgop_pcm', 'mpeg2_intra', 'dv25', 'd10_aes3', 'opatom_pcm', 'norip',
         # tracks of several clips, and one clip of part of its essence
         'gst_h264_mp2_clips', 'opatom_mpeg2_part']
MAX_SEED = 65536
# Essence KLVs (and random index entries) kept of hostile/rip_entries_into_essence.mxf.
RIP_ENTRIES_KEPT = 100

PACK_PREFIX = bytes.fromhex('060e2b34020501010d01020101')
INDEX_KEY = bytes.fromhex('060e2b34025301010d01020101100100')


def read_ber(data, pos):
    first = data[pos]
    if first < 0x80:
        return first, 1
    n = first & 0x7F
    return int.from_bytes(data[pos + 1:pos + 1 + n], 'big'), 1 + n


def ber(length, width):
    if width == 1 and length < 0x80:
        return bytes([length])
    n = max(width - 1, 1)
    while length >= 1 << (8 * n):
        n += 1
    return bytes([0x80 | n]) + length.to_bytes(n, 'big')


def klvs(data):
    pos = 0
    while pos + 17 <= len(data):
        key = data[pos:pos + 16]
        length, width = read_ber(data, pos + 16)
        start = pos + 16 + width
        yield pos, key, width, data[start:start + length]
        pos = start + length


def is_pack(key):
    return key[:13] == PACK_PREFIX and key[13] in (2, 3, 4)


def is_rip(key):
    return key[:13] == PACK_PREFIX and key[13] == 0x11


def is_fill(key):
    return key[:7] == b'\x06\x0e\x2b\x34\x01\x01\x01' and key[8:] == bytes.fromhex('0301021001000000')


def is_essence(key):
    return key[:4] == b'\x06\x0e\x2b\x34' and key[4] == 0x01 and key[8:12] == bytes.fromhex('0d010301')


def items(value):
    pos = 0
    while pos + 4 <= len(value):
        tag, length = struct.unpack('>HH', value[pos:pos + 4])
        yield tag, pos + 4, length
        pos += 4 + length


def shrink(data, keep):
    old = list(klvs(data))
    # Which KLVs are the essence area of which partition: after the pack, a fill, then
    # HeaderByteCount and IndexByteCount bytes, up to the next pack.
    area = {}
    pack_of = {}
    current = None
    for pos, key, width, value in old:
        if is_pack(key):
            header, index = struct.unpack('>QQ', value[32:48])
            body_offset, sid = struct.unpack('>QI', value[52:64])
            current = {'pos': pos, 'essence_from': None, 'counts': header + index, 'sid': sid,
                       'body_offset': body_offset, 'after_pack': pos + 16 + width + len(value)}
            pack_of[pos] = current
            continue
        if current is None:
            continue
        if current['essence_from'] is None:
            start = current['after_pack']
            if pos == start and is_fill(key):
                current['after_pack'] = pos + 16 + width + len(value)
                continue
            if pos >= current['after_pack'] + current['counts']:
                current['essence_from'] = pos
        if current['essence_from'] is not None:
            area[pos] = current

    # New bytes, with every old position and stream offset mapped to its new one.
    new_pos = {}
    stream_map = {}
    stream_len = {}
    old_stream_len = {}
    pieces = []
    here_at = 0
    for pos, key, width, value in old:
        new_pos[pos] = here_at
        if is_essence(key) and pos in area:
            value = value[:keep]
        elif is_fill(key) and pos in area:
            value = b''
        # Unchanged KLVs keep their bytes: header and index byte counts stay right.
        length_bytes = data[pos + 16:pos + 16 + width]
        if len(value) != len(value_of(data, pos)):
            length_bytes = ber(len(value), width)
        piece = key + length_bytes + value
        if pos in area:
            part = area[pos]
            sid = part['sid']
            if 'new_body_offset' not in part:
                part['new_body_offset'] = stream_len.get(sid, 0)
            old_offset = part['body_offset'] + pos - part['essence_from']
            new_offset = part['new_body_offset'] + here_at - new_pos[part['essence_from']]
            stream_map.setdefault(sid, {})[old_offset] = new_offset
            stream_len[sid] = new_offset + len(piece)
            old_stream_len[sid] = old_offset + 16 + width + len(value_of(data, pos))
        pieces.append([pos, key, piece])
        here_at += len(piece)
    new_pos[len(data)] = here_at

    def stream(sid, offset):
        if offset == old_stream_len.get(sid):
            return stream_len[sid]
        return stream_map.get(sid, {}).get(offset, offset)

    for entry in pieces:
        pos, key, piece = entry
        if is_pack(key):
            value = bytearray(piece[len(piece) - len(value_of(data, pos)):])
            this, prev, foot = struct.unpack('>QQQ', value[8:32])
            value[8:32] = struct.pack('>QQQ', new_pos.get(this, this), new_pos.get(prev, prev), new_pos.get(foot, foot))
            part = pack_of[pos]
            if 'new_body_offset' in part:
                value[52:60] = struct.pack('>Q', part['new_body_offset'])
            elif part['sid'] and part['body_offset']:
                value[52:60] = struct.pack('>Q', stream_len.get(part['sid'], part['body_offset']))
            entry[2] = piece[:len(piece) - len(value)] + bytes(value)
        elif is_rip(key):
            value = bytearray(value_of(data, pos))
            for at in range(0, len(value) - 4, 12):
                sid, offset = struct.unpack('>IQ', value[at:at + 12])
                value[at + 4:at + 12] = struct.pack('>Q', new_pos.get(offset, offset))
            entry[2] = piece[:len(piece) - len(value)] + bytes(value)
        elif key == INDEX_KEY:
            value = bytearray(value_of(data, pos))
            fields = {tag: (at, length) for tag, at, length in items(bytes(value))}
            sid = int.from_bytes(value[fields[0x3F07][0]:][:4], 'big') if 0x3F07 in fields else 0
            eubc = int.from_bytes(value[fields[0x3F05][0]:][:4], 'big') if 0x3F05 in fields else 0
            slices = value[fields[0x3F08][0]] if 0x3F08 in fields else 0
            if eubc and old_stream_len.get(sid):
                units = old_stream_len[sid] // eubc
                new_eubc = stream_len[sid] // units if units else eubc
                at = fields[0x3F05][0]
                value[at:at + 4] = struct.pack('>I', new_eubc)
                if 0x3F09 in fields:
                    at, length = fields[0x3F09]
                    count, size = struct.unpack('>II', value[at:at + 8])
                    for i in range(count):
                        d = at + 8 + i * size + 2
                        delta = int.from_bytes(value[d:d + 4], 'big')
                        value[d:d + 4] = struct.pack('>I', stream(sid, delta) - stream(sid, 0))
            elif 0x3F0A in fields:
                at, length = fields[0x3F0A]
                count, size = struct.unpack('>II', value[at:at + 8])
                for i in range(count):
                    e = at + 8 + i * size
                    if e + size > at + length:
                        break
                    offset = int.from_bytes(value[e + 3:e + 11], 'big')
                    mapped = stream(sid, offset)
                    value[e + 3:e + 11] = struct.pack('>Q', mapped)
                    for s in range(slices):
                        o = e + 11 + 4 * s
                        slice_at = int.from_bytes(value[o:o + 4], 'big')
                        value[o:o + 4] = struct.pack('>I', stream(sid, offset + slice_at) - mapped)
            entry[2] = piece[:len(piece) - len(value)] + bytes(value)
    return b''.join(entry[2] for entry in pieces)


_values = {}


def value_of(data, pos):
    if (id(data), pos) not in _values:
        length, width = read_ber(data, pos + 16)
        _values[(id(data), pos)] = data[pos + 16 + width:pos + 16 + width + length]
    return _values[(id(data), pos)]


def cut_rip_entries(data, count):
    """The first count essence KLVs of the file, then its footer pack and a random index of
    the entries that still point inside, with the footer's offsets rewritten."""
    pieces = []
    footer = rip = None
    essence = 0
    for pos, key, width, value in klvs(data):
        whole = data[pos:pos + 16 + width + len(value)]
        if is_pack(key) and key[13] == 0x04:
            footer = bytearray(whole)
        elif is_rip(key):
            rip = value
        elif not is_essence(key) or essence < count:
            essence += is_essence(key)
            pieces.append(whole)
    body = bytearray(b''.join(pieces))
    footer_at = len(body)
    length, width = read_ber(bytes(footer), 16)
    value_at = 16 + width
    footer[value_at + 8:value_at + 16] = struct.pack('>Q', footer_at)
    footer[value_at + 24:value_at + 32] = struct.pack('>Q', footer_at)
    length, width = read_ber(bytes(body), 16)
    body[16 + width + 24:16 + width + 32] = struct.pack('>Q', footer_at)
    entries = [rip[at:at + 12] for at in range(0, len(rip) - 4, 12)
               if struct.unpack('>IQ', rip[at:at + 12])[1] < footer_at]
    rip_value = b''.join(entries)
    rip_key = bytes.fromhex('060e2b34020501010d01020101110100')
    rip_len = 16 + 4 + len(rip_value) + 4
    rip_pack = rip_key + ber(len(rip_value) + 4, 4) + rip_value + struct.pack('>I', rip_len)
    return bytes(body) + bytes(footer) + rip_pack


def main():
    os.makedirs(out_dir, exist_ok=True)
    for base in BASES:
        data = open(os.path.join(fixtures, base + '.mxf'), 'rb').read()
        keep = 512
        seed = shrink(data, keep)
        while len(seed) > MAX_SEED and keep > 16:
            keep //= 2
            seed = shrink(data, keep)
        path = os.path.join(out_dir, 'seed_' + base + '.mxf')
        with open(path, 'wb') as f:
            f.write(seed)
        print('%s: %d -> %d bytes (essence values cut to %d)' % (base, len(data), len(seed), keep))
    data = open(os.path.join(fixtures, 'hostile', 'rip_entries_into_essence.mxf'), 'rb').read()
    seed = cut_rip_entries(data, RIP_ENTRIES_KEPT)
    with open(os.path.join(out_dir, 'hostile_rip_entries_into_essence.mxf'), 'wb') as f:
        f.write(seed)
    print('hostile/rip_entries_into_essence: %d -> %d bytes (%d entries kept)' % (len(data), len(seed), RIP_ENTRIES_KEPT))


if __name__ == '__main__':
    main()
