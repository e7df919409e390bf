#!/usr/bin/env python3
"""Checks the dictionary source against real files.

    python3 check_fixtures.py [--unseen] FILE.mxf... [--source SOURCE]

For each file: the header partition pack, its primer pack (count, item size 18, entries of a
2-byte tag and a 16-byte label) and the local sets after it up to the header byte count. Every
primer entry must be matched by a class of the source (label equal but for byte 7; a static
tag, below 8000, must be the class's local tag too), every set key by a top-level set, and
every tag of a set by an item of that set's class or its bases. Besides, every key of the
whole file that is not an essence element must name a top-level class. --unseen lists the
labelled classes that no file confirmed. Exit code 1 when anything is unmatched.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_dictionary as gd  # noqa: E402

PREFIX = bytes.fromhex('060e2b34')
PARTITION = bytes.fromhex('060e2b34020501010d010201')  # partition packs (byte 13: kind)
PRIMER = bytes.fromhex('060e2b34020501010d01020101050100')


def read_ber(data, pos):
    if pos >= len(data):
        return None, pos
    first = data[pos]
    pos += 1
    if first < 0x80:
        return first, pos
    n = first & 0x7F
    if n == 0 or n > 8 or pos + n > len(data):
        return None, pos
    return int.from_bytes(data[pos:pos + n], 'big'), pos + n


def klvs(data, start=0):
    """(offset, key, value offset, length) of each KLV from start until the data ends or a
    KLV does not fit."""
    pos = start
    while pos + 17 <= len(data):
        key = data[pos:pos + 16]
        length, value = read_ber(data, pos + 16)
        if length is None or value + length > len(data):
            return
        yield pos, key, value, length
        pos = value + length


def is_essence(key):
    """Elements of a generic container (essence, and the system item's packs and sets)."""
    return key[8:12] == bytes.fromhex('0d010301')


class Dictionary:
    def __init__(self, source):
        src = gd.read_source(source)
        self.classes = [c for s in ('classes main', 'classes jpeg2000', 'classes xml')
                        for c in src[s]]
        self.top = {c.name: c for c in self.classes if c.parent is None}
        self.seen = set()

    def members(self, cls):
        """Items and containers of a class, its own first, then those of its bases."""
        out = []
        chain = []
        while cls is not None and cls not in chain:
            chain.append(cls)
            out += cls.children
            cls = self.top.get(cls.base) if cls.base != '-' else None
        return out

    def match(self, label, tag=None, pool=None, top_only=False):
        for c in (pool if pool is not None else self.classes):
            if c.label_bytes is None or gd.norm7(c.label_bytes) != gd.norm7(label):
                continue
            if top_only and c.parent is not None:
                continue
            if tag is not None and tag < 0x8000 and c.tag_value != tag:
                continue
            return c
        return None

    def mark(self, c):
        self.seen.add(id(c))


# Fixture labels the dictionary is known not to hold (it holds only what its description lists).
KNOWN_ABSENT = {
    bytes.fromhex('060e2b34010101090401020101060100'):
        'ColorPrimaries (tag 3219): GenericPictureEssenceDescriptor holds no such item',
    bytes.fromhex('060e2b34010101020401020101030100'):
        'CodingEquations (tag 321a): GenericPictureEssenceDescriptor holds no such item',
}


def check_file(path, d, problems, absent):
    data = open(path, 'rb').read()
    name = os.path.basename(path)
    start = data.find(PARTITION)
    if start < 0:
        problems.append('%s: no partition pack' % name)
        return
    it = klvs(data, start)
    pos, key, value, length = next(it)
    if length < 40:
        problems.append('%s: partition pack too short' % name)
        return
    header_bytes = int.from_bytes(data[value + 32:value + 40], 'big')
    end = value + length + header_bytes
    primer = {}
    sets = 0
    entries = 0
    for pos, key, value, length in it:
        if pos >= end:
            break
        if key == PRIMER:
            if length < 8:
                problems.append('%s: primer too short' % name)
                return
            count = int.from_bytes(data[value:value + 4], 'big')
            size = int.from_bytes(data[value + 4:value + 8], 'big')
            if size != 18 or 8 + count * 18 > length:
                problems.append('%s: primer with %d entries of %d bytes' % (name, count, size))
                return
            for i in range(count):
                e = data[value + 8 + 18 * i:value + 26 + 18 * i]
                tag = int.from_bytes(e[:2], 'big')
                label = e[2:]
                primer[tag] = label
                entries += 1
                c = d.match(label, tag)
                if c is None:
                    if gd.norm7(label) in {gd.norm7(k) for k in KNOWN_ABSENT}:
                        absent.setdefault(label, set()).add(name)
                    else:
                        problems.append('%s: primer %04x %s matches no class' %
                                        (name, tag, label.hex()))
                else:
                    d.mark(c)
            continue
        if key[4] != 0x02 or key[5] != 0x53:
            continue
        sets += 1
        cls = d.match(key, top_only=True)
        if cls is None or cls.kind != 'set':
            problems.append('%s: set key %s matches no set' % (name, key.hex()))
            continue
        d.mark(cls)
        pool = d.members(cls)
        p = value
        while p + 4 <= value + length:
            tag = int.from_bytes(data[p:p + 2], 'big')
            n = int.from_bytes(data[p + 2:p + 4], 'big')
            p += 4 + n
            label = primer.get(tag)
            if label is None:
                problems.append('%s: %s uses tag %04x that the primer lacks' %
                                (name, cls.name, tag))
                continue
            c = d.match(label, tag, pool)
            if c is None:
                if gd.norm7(label) in {gd.norm7(k) for k in KNOWN_ABSENT}:
                    continue
                problems.append('%s: %s tag %04x (%s) is no item of the class' %
                                (name, cls.name, tag, label.hex()))
            else:
                d.mark(c)
    keys = 0
    for pos, key, value, length in klvs(data, start):
        if not key.startswith(PREFIX) or is_essence(key):
            continue
        keys += 1
        c = d.match(key, top_only=True)
        if c is None:
            problems.append('%s: key %s at %d matches no class' % (name, key.hex(), pos))
        else:
            d.mark(c)
    print('%s: %d primer entries, %d sets, %d keys checked' % (name, entries, sets, keys))


def main(argv):
    args = argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.join(here, 'builtin_dictionary.tsv')
    unseen = False
    files = []
    i = 0
    while i < len(args):
        if args[i] == '--source' and i + 1 < len(args):
            source = args[i + 1]
            i += 2
            continue
        if args[i] == '--unseen':
            unseen = True
        else:
            files.append(args[i])
        i += 1
    if not files:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        d = Dictionary(source)
    except gd.SourceError as e:
        print('check_fixtures: %s' % e, file=sys.stderr)
        return 1
    problems = []
    absent = {}
    for f in files:
        check_file(f, d, problems, absent)
    for label, names in sorted(absent.items()):
        print('not in the dictionary: %s %s (in %d files)' %
              (label.hex(), KNOWN_ABSENT[next(k for k in KNOWN_ABSENT
                                             if gd.norm7(k) == gd.norm7(label))], len(names)))
    if unseen:
        for c in d.classes:
            if c.label_bytes is not None and id(c) not in d.seen:
                print('unseen: %s %s' % (c.path, c.label))
    for p in problems:
        print('UNMATCHED ' + p)
    print('check_fixtures: %d files, %d unmatched' % (len(files), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
