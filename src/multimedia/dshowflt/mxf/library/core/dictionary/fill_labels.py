#!/usr/bin/env python3
"""Authoring helper: proposes the class labels, use codes, lengths and details that the
dictionary's own description leaves to the SMPTE registers.

    python3 fill_labels.py REGISTERS_DIR [SOURCE] [--write]

Cells holding '?' in the class rows of SOURCE (default builtin_dictionary.tsv beside this
script) are filled: the label from the register group of the class (sets get 53 in byte 5,
packs 05) or the register element joined by static local tag (by symbol where there is no
tag), the use code from the register's optional mark, the lengths from the value type's fixed
size, the detail from the element's register name. Labels already in the source are checked
against the registers (the version byte is not compared) and differences reported. Without
--write the proposals are only printed. The build never runs this: its results live in the
source.
"""

import csv
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_dictionary as gd  # noqa: E402

# Dictionary class name -> register group symbol, where they differ.
GROUPS = {
    'PartitionMetadata': 'PartitionPack',
    'OpenHeader': 'HeaderPartitionOpenIncomplete',
    'OpenCompleteHeader': 'HeaderPartitionOpenComplete',
    'ClosedHeader': 'HeaderPartitionClosedIncomplete',
    'ClosedCompleteHeader': 'HeaderPartitionClosedComplete',
    'OpenBodyPartition': 'BodyPartitionOpenIncomplete',
    'OpenCompleteBodyPartition': 'BodyPartitionOpenComplete',
    'ClosedBodyPartition': 'BodyPartitionClosedIncomplete',
    'ClosedCompleteBodyPartition': 'BodyPartitionClosedComplete',
    'Footer': 'FooterPartitionClosedIncomplete',
    'CompleteFooter': 'FooterPartitionClosedComplete',
    'Primer': 'PrimerPack',
    'GenerationInterchangeObject': 'InterchangeObject',
    'DefaultObject': 'InterchangeObject',
    'IndexTableSegmentBase': 'IndexTableSegment',
    'V10IndexTableSegment': 'IndexTableSegment',
    'RandomIndexMetadata': 'RandomIndexPack',
    'RandomIndexMetadataV10': 'RandomIndexPack',
    'ContentStorageKludge': 'ContentStorage',
    'EssenceContainerData': 'EssenceData',
    'GenericPackage': 'Package',
    'GenericTrack': 'Track',
    'Track': 'TimelineTrack',
    'StructuralComponent': 'Component',
    'TimecodeComponent': 'Timecode',
    'DMSegment': 'DescriptiveMarker',
    'DMSourceClip': 'DescriptiveClip',
    'GenericDescriptor': 'EssenceDescriptor',
    'GenericPictureEssenceDescriptor': 'PictureDescriptor',
    'CDCIEssenceDescriptor': 'CDCIDescriptor',
    'RGBAEssenceDescriptor': 'RGBADescriptor',
    'GenericSoundEssenceDescriptor': 'SoundDescriptor',
    'GenericDataEssenceDescriptor': 'DataEssenceDescriptor',
    'MPEG2VideoDescriptor': 'MPEGVideoDescriptor',
    'WaveAudioDescriptor': 'WAVEPCMDescriptor',
    'DM_Framework': 'DescriptiveFramework',
    'DM_Set': 'DescriptiveObject',
    'JPEG2000PictureSubDescriptor': 'JPEG2000SubDescriptor',
}

# Classes whose group above is only where their items are looked up: their own labels are
# the dictionary's (given in its description).
ITEMS_ONLY = {'PartitionMetadata', 'GenerationInterchangeObject', 'DefaultObject',
              'V10IndexTableSegment'}

# Untagged children: dictionary name -> register element symbol, where they differ. Keyed by
# (parent name, child name); the parent '*' matches any.
ELEMENTS = {
    ('PartitionMetadata', 'IndexSID'): 'IndexStreamID',
    ('PartitionMetadata', 'BodySID'): 'EssenceStreamID',
    ('Primer', 'LocalTagEntryBatch'): 'LocalTagEntries',
    ('LocalTagEntryBatch', 'UID'): 'LocalTagUniqueID',
    ('RandomIndexMetadata', 'Length'): 'PackLength',
    ('PartitionArray', 'BodySID'): 'EssenceStreamID',
    ('*', 'PosTableIndex'): 'PositionTableIndex',
    # The older delta entry's first byte is the same field in its earlier form.
    ('V10DeltaEntryArray', 'Reorder'): 'PositionTableIndex',
    ('*', 'AnchorOffset'): 'KeyFrameOffset',
    ('*', 'SliceOffsetArray'): 'SliceOffset',
    ('*', 'PosTableArray'): 'PositionTable',
    ('MPEG2VideoDescriptor', 'ConstantBFrames'): 'ConstantBPictureCount',
    ('MPEG2VideoDescriptor', 'CodedContentType'): 'CodedContentScanning',
    ('MPEG2VideoDescriptor', 'BPictureCount'): 'MaxBPictureCount',
    ('*', 'XMLDocumentTextIndirect'): 'XMLDocumentText_Indirect',
    ('*', 'XMLDocumentText_RFC2152'): 'XMLDocumentText_UTF7',
}

# Children of vectors and arrays that are fields of a registered record (primer entries,
# random index entries, index entries); every other child of a vector or array is a bare
# element of the batch and has no label of its own (the loader generates one).
ENTRY_FIELDS = {
    'LocalTagEntryBatch': {'LocalTag', 'UID'},
    'PartitionArray': {'BodySID', 'ByteOffset'},
    'V10DeltaEntryArray': {'Reorder', 'Slice', 'ElementDelta'},
    'DeltaEntryArray': {'PosTableIndex', 'Slice', 'ElementDelta'},
    'V10IndexEntryArray': {'TemporalOffset', 'AnchorOffset', 'Flags', 'StreamOffset',
                           'SliceOffsetArray'},
    'IndexEntryArray': {'TemporalOffset', 'AnchorOffset', 'Flags', 'StreamOffset',
                        'SliceOffsetArray', 'PosTableArray'},
}

# Labels with no register row of their own.
SPECIAL = {
    # The older form of the packages batch: the element of ContentStorage/Packages with the
    # first version byte, so that both labels map to tag 1901.
    'ContentStorageKludge/V10Packages': ('Packages', 0x01),
}
# The older random index pack: byte 14 is 00, as for the older index table segment
# (V10IndexTableSegment ...10 00 beside IndexTableSegment ...10 01).
OLDER_FORM_OF = {'RandomIndexMetadataV10': 'RandomIndexMetadata'}


def read_tsv(path):
    with open(path, encoding='utf-8', newline='') as f:
        return list(csv.DictReader(f, delimiter='\t', quoting=csv.QUOTE_NONE))


class Registers:
    def __init__(self, folder):
        self.groups = {r['symbol']: r for r in read_tsv(os.path.join(folder, 'groups.tsv'))}
        self.items = {}
        for r in read_tsv(os.path.join(folder, 'group-items.tsv')):
            self.items.setdefault(r['group'], []).append(r)
        self.elements = {}
        self.element_by_ul = {}
        for r in read_tsv(os.path.join(folder, 'elements.tsv')):
            self.elements.setdefault(r['symbol'], r)
            self.element_by_ul.setdefault(r['ul'].lower(), r)

    def chain(self, group):
        seen = []
        while group and group in self.groups and group not in seen:
            seen.append(group)
            group = self.groups[group]['parent']
        return seen

    def item_by_tag(self, group, tag):
        for g in self.chain(group):
            for it in self.items.get(g, []):
                if it['local_tag'] and int(it['local_tag'], 16) == tag:
                    return g, it
        return None, None

    def item_by_symbol(self, group, symbol):
        for g in self.chain(group):
            for it in self.items.get(g, []):
                if it['element'] == symbol:
                    return g, it
        return None, None


def spaced_upper(b):
    return ' '.join('%02X' % x for x in b)


def fixed_sizes(src):
    """Name -> fixed byte size (None: variable) of every type of the tables."""
    rows = [r for s in ('types main', 'types jpeg2000') for r in src[s]]
    top = {r.name: r for r in rows if r.kind not in ('member', 'value')}
    by_urn = {gd.urn_text(r.label_bytes).lower(): r.name for r in top.values()
              if r.label_bytes is not None}
    cache = {'Internal-UInt8': 1, 'UnknownType': None}

    def name_of(base):
        return by_urn.get(base.lower(), base) if base.startswith('urn:') else base

    def size(name, depth=0):
        if name in cache:
            return cache[name]
        if depth > 50 or name not in top:
            raise SystemExit('fill_labels: cannot size type %s' % name)
        r = top[name]
        if r.kind == 'basic':
            s = r.size_value or None
        elif r.kind == 'interpretation':
            s = r.size_value or size(name_of(r.base), depth + 1)
        elif r.kind == 'multiple':
            e = size(name_of(r.base), depth + 1)
            s = r.size_value * e if (r.size_value and e and not r.batch_value) else None
        elif r.kind == 'compound':
            parts = [size(name_of(m.base), depth + 1) for m in r.children]
            s = None if None in parts else sum(parts)
        elif r.kind == 'enumeration':
            s = size(name_of(r.base), depth + 1)
        else:
            s = None
        cache[name] = s
        return s
    return size


def humanise(name):
    words = re.sub(r'(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])', ' ', name.replace('_', ' '))
    return words[:1].upper() + words[1:]


def top_of(row):
    while row.parent is not None:
        row = row.parent
    return row


def element_symbol(row):
    parent = row.parent.name if row.parent is not None else '*'
    return ELEMENTS.get((parent, row.name)) or ELEMENTS.get(('*', row.name)) or row.name


def propose(row, reg):
    """(label bytes or None, register element row or None, how) for one class row."""
    if row.path in SPECIAL:
        symbol, version = SPECIAL[row.path]
        e = reg.elements[symbol]
        b = bytearray(gd.parse_bytes(e['ul']))
        b[7] = version
        return bytes(b), e, 'element %s with version byte %02X' % (symbol, version)
    if row.parent is None:
        if row.name in OLDER_FORM_OF:
            g = reg.groups[GROUPS.get(OLDER_FORM_OF[row.name], OLDER_FORM_OF[row.name])]
            b = bytearray(gd.parse_bytes(g['ul']))
            b[5] = 0x05 if row.kind == 'pack' else 0x53
            b[14] = 0x00
            return bytes(b), None, 'older form of group %s' % g['symbol']
        if row.kind == 'item':
            e = reg.elements.get(element_symbol(row))
            if e:
                return gd.parse_bytes(e['ul']), e, 'element %s' % e['symbol']
            return None, None, 'no register element'
        g = reg.groups.get(GROUPS.get(row.name, row.name))
        if not g:
            return None, None, 'no register group'
        b = bytearray(gd.parse_bytes(g['ul']))
        b[5] = 0x05 if row.kind == 'pack' else 0x53
        return bytes(b), None, 'group %s' % g['symbol']
    if row.parent.kind in ('vector', 'array'):
        if row.name not in ENTRY_FIELDS.get(row.parent.name, ()):
            return None, None, 'element of a batch'
    group = GROUPS.get(top_of(row).name, top_of(row).name)
    if row.tag_value:
        g, it = reg.item_by_tag(group, row.tag_value)
        if it:
            e = reg.element_by_ul.get(it['element_ul'].lower())
            return gd.parse_bytes(it['element_ul']), e or it, 'tag %04x in %s (%s)' % (
                row.tag_value, g, it['element'])
        return None, None, 'tag %04x not in the chain of %s' % (row.tag_value, group)
    symbol = element_symbol(row)
    g, it = reg.item_by_symbol(group, symbol)
    if it:
        e = reg.element_by_ul.get(it['element_ul'].lower())
        return gd.parse_bytes(it['element_ul']), e or it, 'item %s of %s' % (symbol, g)
    e = reg.elements.get(symbol)
    if e:
        return gd.parse_bytes(e['ul']), e, 'element %s' % symbol
    return None, None, 'no register element %s' % symbol


def register_use(row, reg):
    if row.parent is None:
        return 'optional' if row.kind == 'item' else '-'
    if row.parent.kind in ('vector', 'array', 'pack'):
        return 'required'
    group = GROUPS.get(top_of(row).name, top_of(row).name)
    if row.tag_value:
        _, it = reg.item_by_tag(group, row.tag_value)
    else:
        _, it = reg.item_by_symbol(group, element_symbol(row))
    if not it:
        return 'optional'
    return 'optional' if it['optional'] == 'true' else 'required'


def main(argv):
    args = [a for a in argv[1:] if not a.startswith('--')]
    write = '--write' in argv
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    source = args[1] if len(args) > 1 else os.path.join(here, 'builtin_dictionary.tsv')
    reg = Registers(args[0])
    try:
        src = gd.read_source(source, allow_unfilled=True)
    except gd.SourceError as e:
        print('fill_labels: %s' % e, file=sys.stderr)
        return 1
    size = fixed_sizes(src)
    edits = {}  # line -> {column: value}
    unconfirmed = []
    for section in ('classes main', 'classes jpeg2000', 'classes xml'):
        for r in src[section]:
            b, e, how = propose(r, reg)
            cells = {}
            if r.label == '?':
                cells['label'] = spaced_upper(b) if b else '-'
                print('%-60s %s  <- %s' % (r.path, cells['label'], how))
                if b:
                    unconfirmed.append((r.path, spaced_upper(b), how))
            elif r.label_bytes is not None and b and gd.norm7(b) != gd.norm7(r.label_bytes) \
                    and r.name not in ITEMS_ONLY:
                print('%-60s given %s, register %s (%s)' % (r.path, r.label,
                                                           spaced_upper(b), how))
            if r.use == '?':
                cells['use'] = register_use(r, reg)
            if r.kind == 'item' and '?' in (r.min, r.max):
                s = size(r.base)
                cells['min'] = cells['max'] = str(s or 0)
            if r.detail == '?':
                name = e.get('name') if e else None
                cells['detail'] = name if name else humanise(r.name)
            if cells:
                edits[r.line] = cells
    if write:
        with open(source, encoding='ascii') as f:
            lines = f.read().split('\n')
        for number, cells in edits.items():
            fields = lines[number - 1].split('\t')
            for c, v in cells.items():
                fields[gd.CLASS_COLUMNS.index(c)] = v
            lines[number - 1] = '\t'.join(fields)
        with open(source, 'w', encoding='ascii', newline='\n') as f:
            f.write('\n'.join(lines))
        print('fill_labels: %d rows filled in %s' % (len(edits), source))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
