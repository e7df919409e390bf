#!/usr/bin/env python3
"""Writes fuzz/mxf_open_fuzz.dict, the libFuzzer dictionary of the MXF target, from the built-in
dictionary: the key of every top-level class (partition packs, primer, fill, random index, index
segments, sets), the local tag of every item, the essence element keys and a few BER lengths."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
tsv = os.path.join(here, '..', 'src', 'multimedia', 'dshowflt', 'mxf', 'library', 'core', 'dictionary',
                   'builtin_dictionary.tsv')
out = os.path.join(here, 'mxf_open_fuzz.dict')


def escaped(data):
    return ''.join('\\x%02x' % b for b in data)


def main():
    entries = []
    seen = set()

    def add(name, data):
        if data in seen:
            return
        seen.add(data)
        entries.append('%s="%s"' % (name, escaped(data)))

    section = ''
    for line in open(tsv, encoding='utf-8'):
        line = line.rstrip('\n')
        if line.startswith('['):
            section = line
            continue
        if not line or line.startswith('#') or not section.startswith('[classes'):
            continue
        cells = line.split('\t')
        if len(cells) < 8:
            continue
        level, kind, name, tag, label = cells[0], cells[1], cells[2], cells[6], cells[7]
        if level == '0' and label != '-':
            key = bytes(int(b, 16) for b in label.split())
            if len(key) == 16:
                add('key_' + name, key)
        if level != '0' and tag != '-' and len(tag) == 4:
            add('tag_' + name, bytes.fromhex(tag))
    # Essence element keys: picture, sound, data and system items of the generic container,
    # MPEG, AES3/BWF, DV and D-10 kinds, element number 1 of track 1.
    for item, kind in ((0x15, 0x05), (0x16, 0x01), (0x16, 0x03), (0x17, 0x01), (0x18, 0x01), (0x05, 0x01),
                       (0x14, 0x02), (0x06, 0x10), (0x05, 0x02)):
        add('essence_%02x_%02x' % (item, kind),
            bytes([0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, item, 0x01, kind, 0x01]))
    for name, data in (('ber_83', b'\x83\x00\x00\x10'), ('ber_84', b'\x84\x00\x00\x01\x00'),
                       ('ber_88', b'\x88\x00\x00\x00\x00\x00\x00\x01\x00'), ('ber_80', b'\x80'),
                       ('ber_89', b'\x89'), ('len_ffff', b'\xff\xff'), ('batch_1_16', b'\x00\x00\x00\x01\x00\x00\x00\x10'),
                       ('batch_2_11', b'\x00\x00\x00\x02\x00\x00\x00\x0b'), ('smpte', b'\x06\x0e\x2b\x34')):
        add(name, data)
    with open(out, 'w', encoding='ascii') as f:
        f.write('# MXF keys, local tags and lengths for libFuzzer (-dict); made by make_dict.py.\n')
        f.write('\n'.join(entries) + '\n')
    print('%d entries in %s' % (len(entries), out), file=sys.stderr)


if __name__ == '__main__':
    main()
