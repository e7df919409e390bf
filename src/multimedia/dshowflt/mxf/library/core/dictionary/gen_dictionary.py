#!/usr/bin/env python3
"""Builds the compiled built-in dictionary from builtin_dictionary.tsv.

    python3 gen_dictionary.py [SOURCE] OUTDIR

writes OUTDIR/builtin_dictionary.cpp (the six tables and BuiltInDictionary) and
OUTDIR/builtin_labels.h (program-wide label constants). Any malformed row, unexplained
duplicate or row count other than the stated ones stops it with a message and exit code 1.
Other scripts of this folder import read_source() from here.
"""

import os
import re
import sys

SECTIONS = [
    ('types main', 'type'),
    ('types jpeg2000', 'type'),
    ('types labels', 'type'),
    ('classes main', 'class'),
    ('classes jpeg2000', 'class'),
    ('classes xml', 'class'),
]
TYPE_COLUMNS = ['kind', 'name', 'detail', 'base', 'label', 'value', 'size', 'endian', 'batch',
                'ref', 'target']
CLASS_COLUMNS = ['depth', 'kind', 'name', 'detail', 'use', 'base', 'tag', 'label', 'min', 'max',
                 'default', 'dvalue', 'ref', 'target', 'extend']

TYPE_KINDS = {'basic': 1, 'interpretation': 2, 'multiple': 3, 'compound': 4, 'member': 5,
              'value': 5, 'enumeration': 6, 'label': 7}
CLASS_KINDS = {'pack': 1, 'set': 2, 'vector': 3, 'array': 4, 'item': 5}
CONTAINERS = ('pack', 'set', 'vector', 'array')
USES = {'-': 0, 'optional': 1, 'decoder': 2, 'encoder': 3, 'required': 4, 'best': 5,
        'toxic': 6, 'dark': 7}
REFS = {'-': -1, 'none': 0, 'strong': 1, 'weak': 2, 'target': 3, 'global': 4}

# Types the loader defines before any table.
BUILT_IN_TYPES = {'Internal-UInt8', 'UnknownType'}

# The stated contents: a source that differs is refused. (The unlabelled counts of the last
# two class tables are not stated; they hold this source's choice: bare batch elements only.)
EXPECTED = {
    'types main': {'rows': 95, 'basic': 14, 'interpretation': 22, 'multiple': 21, 'compound': 5,
                   'member': 19, 'enumeration': 2, 'value': 12, 'unlabelled types': 23,
                   'unlabelled members and values': 17},
    'types jpeg2000': {'rows': 33, 'interpretation': 9, 'multiple': 2, 'compound': 5,
                       'member': 17, 'unlabelled types': 16, 'unlabelled members and values': 17},
    'types labels': {'rows': 44, 'label': 44, 'masked': 29},
    'classes main': {'records': 269, 'top-level': 57, 'pack': 14, 'set': 42, 'vector': 19,
                     'array': 4, 'item': 190, 'unlabelled': 23},
    'classes jpeg2000': {'records': 15, 'top-level': 1, 'set': 1, 'vector': 1, 'item': 13,
                         'unlabelled': 1},
    'classes xml': {'records': 2, 'top-level': 2, 'item': 2, 'unlabelled': 0},
}

# Repeats the description explains: the D-10 and D-11 mappings share the name MXFGCD10 (the
# first wins), and tag 1901 names both ContentStorage/Packages and the older
# ContentStorageKludge/V10Packages.
ALLOWED_LABEL_NAME_REPEATS = {'MXFGCD10'}
ALLOWED_TAG_CLASHES = {0x1901}

NAME_RE = re.compile(r'^[A-Za-z_][A-Za-z0-9_-]*$')
BYTES_RE = re.compile(r'^[0-9A-Fa-f]{2}( [0-9A-Fa-f]{2}){15}$')
URN_RE = re.compile(r'^urn:x-ul:([0-9A-Fa-f]{8})\.([0-9A-Fa-f]{4})\.([0-9A-Fa-f]{4})\.'
                    r'([0-9A-Fa-f]{8})\.([0-9A-Fa-f]{8})$')


class SourceError(Exception):
    pass


class Row:
    def __init__(self, section, line, fields, columns):
        self.section = section
        self.line = line
        for c, v in zip(columns, fields):
            setattr(self, c, v)
        self.children = []
        self.parent = None
        self.path = None

    def where(self):
        return 'line %d (%s %s)' % (self.line, self.section, getattr(self, 'name', '?'))


def parse_bytes(text):
    return bytes(int(h, 16) for h in text.split())


def norm7(b):
    """The label with its version byte (byte 7) cleared, for comparisons that ignore it."""
    return b[:7] + b'\0' + b[8:]


def fail(row, message):
    raise SourceError('%s: %s' % (row.where(), message))


def read_source(path, allow_unfilled=False):
    """Reads the source into {section: [Row]}; class rows carry parent/children/path.

    allow_unfilled lets '?' stand in label, use, min, max and detail cells (an authoring
    draft); the generator itself never allows it."""
    sections = {}
    order = []
    current = None
    columns = None
    want_header = False
    with open(path, encoding='ascii') as f:
        try:
            lines = f.read().split('\n')
        except UnicodeDecodeError as e:
            raise SourceError('%s: not plain ASCII (%s)' % (path, e))
    for number, text in enumerate(lines, 1):
        if text.endswith('\r'):
            raise SourceError('line %d: carriage return' % number)
        if not text.strip() or text.startswith('#'):
            continue
        m = re.match(r'^\[(.*)\]$', text)
        if m:
            name = m.group(1)
            known = dict(SECTIONS)
            if name not in known:
                raise SourceError('line %d: unknown section [%s]' % (number, name))
            if name in sections:
                raise SourceError('line %d: section [%s] repeated' % (number, name))
            sections[name] = []
            order.append(name)
            current = name
            columns = TYPE_COLUMNS if known[name] == 'type' else CLASS_COLUMNS
            want_header = True
            continue
        if current is None:
            raise SourceError('line %d: row before any section' % number)
        fields = text.split('\t')
        if want_header:
            if fields != columns:
                raise SourceError('line %d: header of [%s] must be: %s' %
                                  (number, current, ' '.join(columns)))
            want_header = False
            continue
        if len(fields) != len(columns):
            raise SourceError('line %d: %d cells, [%s] rows have %d' %
                              (number, len(fields), current, len(columns)))
        for c, v in zip(columns, fields):
            if v == '' or v != v.strip():
                raise SourceError('line %d: cell %s is empty or padded (write - for none)' %
                                  (number, c))
        sections[current].append(Row(current, number, fields, columns))
    if order != [s for s, _ in SECTIONS]:
        raise SourceError('sections must be, in order: %s (found %s)' %
                          (', '.join(s for s, _ in SECTIONS), ', '.join(order) or 'none'))
    for name, kind in SECTIONS:
        if kind == 'type':
            check_type_rows(sections[name])
        else:
            check_class_rows(sections[name], allow_unfilled)
    return sections


def check_int(row, column, low=None, high=None):
    text = getattr(row, column)
    if not re.match(r'^-?[0-9]+$', text):
        fail(row, '%s "%s" is not a number' % (column, text))
    value = int(text)
    if (low is not None and value < low) or (high is not None and value > high):
        fail(row, '%s %d out of range' % (column, value))
    return value


def check_label_cell(row, column, required=False, allow_unfilled=False):
    text = getattr(row, column)
    if text == '-':
        if required:
            fail(row, '%s is required' % column)
        return None
    if text == '?' and allow_unfilled:
        return None
    if not BYTES_RE.match(text):
        fail(row, '%s "%s" is not 16 hex bytes separated by blanks' % (column, text))
    return parse_bytes(text)


def check_type_rows(rows):
    group = None
    for r in rows:
        if r.kind not in TYPE_KINDS:
            fail(r, 'unknown kind "%s"' % r.kind)
        if not NAME_RE.match(r.name):
            fail(r, 'bad name')
        if r.detail == '-':
            fail(r, 'detail missing')
        r.size_value = check_int(r, 'size', 0, 0xFFFFFFFF)
        r.endian_value = check_int(r, 'endian', 0, 1)
        r.batch_value = check_int(r, 'batch', 0, 1)
        if r.ref not in REFS:
            fail(r, 'unknown reference kind "%s"' % r.ref)
        if r.target != '-' and not NAME_RE.match(r.target):
            fail(r, 'bad reference target')
        r.label_bytes = check_label_cell(r, 'label', required=(r.kind == 'label'))
        r.mask_bytes = None
        if r.base != '-' and not (NAME_RE.match(r.base) or URN_RE.match(r.base)):
            fail(r, 'base "%s" is neither a name nor a urn:x-ul label' % r.base)
        needs_base = r.kind in ('interpretation', 'multiple', 'enumeration', 'member')
        if needs_base != (r.base != '-'):
            fail(r, 'a %s row %s a base' % (r.kind, 'needs' if needs_base else 'has no'))
        if r.kind in ('member', 'value'):
            if group is None or (r.kind == 'member') != (group.kind == 'compound'):
                fail(r, '%s row outside its %s' %
                     (r.kind, 'compound' if r.kind == 'member' else 'enumeration'))
            if r.ref != '-' or r.target != '-':
                fail(r, 'member and value rows carry no reference')
            if any(c.name == r.name for c in group.children):
                fail(r, 'repeated in %s' % group.name)
            r.parent = group
            group.children.append(r)
        else:
            group = r if r.kind in ('compound', 'enumeration') else None
        if r.kind == 'value':
            if r.value == '-':
                fail(r, 'an enumeration value needs its value text')
        elif r.kind == 'label':
            if r.value != '-':
                r.mask_bytes = check_label_cell(r, 'value')
            if r.size_value or r.endian_value or r.batch_value or r.ref != '-':
                fail(r, 'a label row has no size, endian, batch or reference')
        elif r.value != '-':
            fail(r, 'only enumeration values and labels have a value')
        if r.batch_value and r.kind != 'multiple':
            fail(r, 'only a multiple can be a batch')
    for r in rows:
        if r.kind in ('compound', 'enumeration') and not r.children:
            fail(r, 'has no members or values')


def check_class_rows(rows, allow_unfilled):
    stack = []  # open containers by depth
    for r in rows:
        d = check_int(r, 'depth', 0, 16)
        r.depth_value = d
        if r.kind not in CLASS_KINDS:
            fail(r, 'unknown kind "%s"' % r.kind)
        if not NAME_RE.match(r.name) or '-' in r.name:
            fail(r, 'bad name')
        if d > len(stack):
            fail(r, 'depth %d below a row that is not a container at depth %d' % (d, d - 1))
        stack = stack[:d]
        if d:
            parent = stack[-1]
            if any(c.name == r.name for c in parent.children):
                fail(r, 'name repeated in %s' % parent.path)
            r.parent = parent
            parent.children.append(r)
            r.path = parent.path + '/' + r.name
        else:
            r.path = r.name
        if r.kind in CONTAINERS:
            stack.append(r)
        for c in ('detail', 'use', 'min', 'max'):
            if getattr(r, c) == '?' and not allow_unfilled:
                fail(r, '%s not filled in' % c)
        if r.detail == '-':
            fail(r, 'detail missing')
        if r.use not in USES and not (allow_unfilled and r.use == '?'):
            fail(r, 'unknown use "%s"' % r.use)
        if r.ref not in REFS:
            fail(r, 'unknown reference kind "%s"' % r.ref)
        if r.target != '-' and not NAME_RE.match(r.target):
            fail(r, 'bad reference target')
        r.label_bytes = check_label_cell(r, 'label', allow_unfilled=allow_unfilled)
        if r.tag == '-':
            r.tag_value = 0
        elif re.match(r'^[0-9A-Fa-f]{4}$', r.tag) and int(r.tag, 16):
            r.tag_value = int(r.tag, 16)
        else:
            fail(r, 'tag "%s" is not 4 hex digits (write - for none)' % r.tag)
        if r.tag_value and d == 0:
            fail(r, 'a top-level class has no local tag')
        if r.tag_value and (r.parent is None or r.parent.kind != 'set'):
            fail(r, 'only the children of a set have local tags')
        if not (allow_unfilled and '?' in (r.min, r.max)):
            r.min_value = check_int(r, 'min', 0, 0x7FFFFFFF)
            r.max_value = check_int(r, 'max', 0, 0x7FFFFFFF)
            if r.kind in ('set', 'pack') and (r.min_value > 4 or r.max_value > 4):
                fail(r, 'key and length formats are 0 to 4')
            if r.kind == 'item' and r.max_value and r.min_value > r.max_value:
                fail(r, 'min above max')
            if r.kind == 'set' and not (r.min_value == 2 and r.max_value == 2):
                fail(r, 'sets have 2-byte tags and 2-byte lengths (min 2, max 2)')
            if r.kind == 'pack' and (r.min_value or r.max_value):
                fail(r, 'packs have no keys and fixed lengths (min 0, max 0)')
        r.extend_value = check_int(r, 'extend', 0, 1)
        if r.kind == 'item' and r.base == '-':
            fail(r, 'an item needs its value type')
        if r.kind in ('vector', 'array') and r.base != '-':
            fail(r, 'a vector or array has no base')
        if r.kind in ('vector', 'array') and d == 0:
            fail(r, 'a vector or array cannot stand at top level')
        if r.base != '-' and not NAME_RE.match(r.base):
            fail(r, 'bad base')
        if r.kind in CONTAINERS and (r.default != '-' or r.dvalue != '-'):
            fail(r, 'a container takes no default or distinguished value')
    for r in rows:
        if r.kind in ('vector', 'array') and not r.children:
            fail(r, 'has no children')


def cross_check(src):
    """Checks that span rows and tables; returns the statistics printed at the end."""
    types = src['types main'] + src['types jpeg2000']
    labels = src['types labels']
    top_types = [t for t in types if t.kind not in ('member', 'value')]
    type_names = {}
    for t in top_types + labels:
        if t.name in type_names:
            if t.kind == 'label' and type_names[t.name].kind == 'label' and \
                    t.name in ALLOWED_LABEL_NAME_REPEATS:
                continue
            fail(t, 'name already used at line %d' % type_names[t.name].line)
        if t.name in BUILT_IN_TYPES:
            fail(t, 'name of a built-in type')
        type_names[t.name] = t
    by_label = {}
    for t in types:
        if t.label_bytes is None:
            continue
        if t.label_bytes in by_label:
            fail(t, 'label already used at line %d' % by_label[t.label_bytes].line)
        by_label[t.label_bytes] = t
    urn_of = {}
    for t in top_types:
        if t.label_bytes is not None:
            urn_of[urn_text(t.label_bytes).lower()] = t
    defined_types = {t.name for t in top_types} | BUILT_IN_TYPES
    for t in types:
        if t.base == '-':
            continue
        if URN_RE.match(t.base):
            if t.base.lower() not in urn_of:
                fail(t, 'base label %s is no type\'s label' % t.base)
        elif t.base not in defined_types:
            fail(t, 'base "%s" is not a type' % t.base)
    pairs = {}
    for t in labels:
        key = (t.label_bytes, t.mask_bytes)
        if key in pairs:
            fail(t, 'same label and mask as line %d' % pairs[key].line)
        pairs[key] = t

    classes = []
    for name in ('classes main', 'classes jpeg2000', 'classes xml'):
        classes += src[name]
    top = {}
    for c in classes:
        if c.parent is None:
            if c.name in top:
                fail(c, 'top-level name already used at line %d' % top[c.name].line)
            top[c.name] = c
    for c in classes:
        if c.kind == 'item' and c.base not in defined_types:
            fail(c, 'value type "%s" is not a type' % c.base)
        if c.kind in ('pack', 'set') and c.base != '-':
            if c.base not in top:
                fail(c, 'base class "%s" is not a top-level class' % c.base)
            if top[c.base].kind != c.kind:
                fail(c, 'base class "%s" is a %s' % (c.base, top[c.base].kind))
        if c.target != '-' and c.target not in top:
            fail(c, 'reference target "%s" is not a top-level class' % c.target)
    for t in top_types:
        if t.target != '-' and t.target not in top:
            fail(t, 'reference target "%s" is not a class' % t.target)
    # Labels: a repeat is explained only between children that carry the same element: the
    # same name, the same local tag, or the same place in two forms of one record (parents
    # with the same label). The version byte is not compared.
    def same_field(a, b):
        if a.name == b.name or (a.tag_value and a.tag_value == b.tag_value):
            return True
        pa, pb = a.parent, b.parent
        return (pa.label_bytes is not None and pb.label_bytes is not None and
                norm7(pa.label_bytes) == norm7(pb.label_bytes) and
                pa.children.index(a) == pb.children.index(b))
    seen = {}
    for c in classes:
        if c.label_bytes is None:
            continue
        key = norm7(c.label_bytes)
        for other in seen.get(key, []):
            if c.parent is None or other.parent is None:
                fail(c, 'label already used by %s (line %d)' % (other.path, other.line))
            if not same_field(c, other):
                fail(c, 'label already used by %s (line %d) for another element' %
                     (other.path, other.line))
            if c.parent is other.parent:
                fail(c, 'label already used by its sibling %s' % other.name)
        seen.setdefault(key, []).append(c)
    tags = {}
    for c in classes:
        if not c.tag_value:
            continue
        if c.label_bytes is None:
            fail(c, 'a tagged item needs a label for the primer')
        sibling = [s for s in c.parent.children if s is not c and s.tag_value == c.tag_value]
        if sibling:
            fail(c, 'tag %04x repeated in %s' % (c.tag_value, c.parent.path))
        if c.tag_value in tags:
            other = tags[c.tag_value]
            if norm7(other.label_bytes) != norm7(c.label_bytes) and \
                    c.tag_value not in ALLOWED_TAG_CLASHES:
                fail(c, 'tag %04x already names %s (line %d) with another label' %
                     (c.tag_value, other.path, other.line))
        else:
            tags[c.tag_value] = c
    return statistics(src)


def statistics(src):
    stats = {}
    for name in ('types main', 'types jpeg2000'):
        rows = src[name]
        s = {'rows': len(rows)}
        for r in rows:
            s[r.kind] = s.get(r.kind, 0) + 1
        s['unlabelled types'] = sum(1 for r in rows
                                    if r.kind not in ('member', 'value') and r.label_bytes is None)
        s['unlabelled members and values'] = sum(1 for r in rows if r.kind in ('member', 'value')
                                                 and r.label_bytes is None)
        stats[name] = s
    rows = src['types labels']
    stats['types labels'] = {'rows': len(rows), 'label': sum(1 for r in rows if r.kind == 'label'),
                             'masked': sum(1 for r in rows if r.mask_bytes is not None)}
    for name in ('classes main', 'classes jpeg2000', 'classes xml'):
        rows = src[name]
        s = {'records': len(rows), 'top-level': sum(1 for r in rows if r.parent is None),
             'unlabelled': sum(1 for r in rows if r.label_bytes is None)}
        for r in rows:
            s[r.kind] = s.get(r.kind, 0) + 1
        stats[name] = s
    return stats


def check_counts(stats):
    problems = []
    for name, want in EXPECTED.items():
        have = stats[name]
        keys = set(want) | {k for k in have if k in TYPE_KINDS or k in CLASS_KINDS}
        for k in sorted(keys):
            if have.get(k, 0) != want.get(k, 0):
                problems.append('%s: %s is %d, stated %d' % (name, k, have.get(k, 0),
                                                              want.get(k, 0)))
    if problems:
        raise SourceError('row counts differ from the stated ones:\n  ' + '\n  '.join(problems))


# ---------------------------------------------------------------- output

def urn_text(b):
    h = b.hex().upper()
    return 'urn:x-ul:%s.%s.%s.%s.%s' % (h[0:8], h[8:12], h[12:16], h[16:24], h[24:32])


def dotted(b):
    return '.'.join('%02X' % x for x in b)


def spaced(b):
    return ' '.join('%02x' % x for x in b)


def cstr(text):
    if text is None:
        return 'nullptr'
    out = text.replace('\\', '\\\\').replace('"', '\\"')
    return '"%s"' % out


def opt(text):
    return None if text == '-' else text


def type_row(r):
    if r.kind == 'label':
        label = dotted(r.label_bytes)
        value = spaced(r.mask_bytes) if r.mask_bytes is not None else None
    else:
        label = urn_text(r.label_bytes) if r.label_bytes is not None else None
        value = opt(r.value)
    ref = REFS[r.ref]
    target = opt(r.target)
    if r.kind in ('member', 'value'):
        ref, target = -1, None
    return '  {%d, %s, %s, %s, %s, %s, %du, %d, %d, %d, %s, nullptr},' % (
        TYPE_KINDS[r.kind], cstr(r.name), cstr(r.detail), cstr('' if r.base == '-' else r.base),
        cstr(label), cstr(value), r.size_value, r.endian_value, r.batch_value, ref, cstr(target))


TYPE_END = '  {0, "", "", "", nullptr, nullptr, 0u, 0, 0, -1, nullptr, nullptr},'
CLASS_END = '  {0, 0, 0, "", "", 0u, "", 0x0000, "", nullptr, nullptr, -1, "", nullptr, 0},'


def class_rows(r, out, indent=1):
    pad = '  ' * indent
    key = spaced(r.label_bytes) if r.label_bytes is not None else ''
    out.append('%s{%d, %d, %d, %s, %s, %du, %s, 0x%04X, %s, %s, %s, %d, %s, nullptr, %d},' % (
        pad, CLASS_KINDS[r.kind], r.min_value, r.max_value, cstr(r.name), cstr(r.detail),
        USES[r.use], cstr('' if r.base == '-' else r.base), r.tag_value, cstr(key),
        cstr(opt(r.default)), cstr(opt(r.dvalue)), REFS[r.ref],
        cstr('' if r.target == '-' else r.target), r.extend_value))
    if r.kind in CONTAINERS:
        for c in r.children:
            class_rows(c, out, indent + 1)
        out.append(pad + '  ' + CLASS_END.strip() + ' // end of ' + r.name)


def constants(src):
    """(name, bytes) of every label constant in table order, and the child names left out.

    Top-level classes with a label and label-table rows (the first of a repeated name) come
    first; a child gets <Parent>_<Child>_UL only where that name stands for one label."""
    class_sections = ('classes main', 'classes jpeg2000', 'classes xml')
    names = {}
    order = []
    for section in class_sections:
        for c in src[section]:
            if c.parent is None and c.label_bytes is not None:
                names[c.name + '_UL'] = c.label_bytes
                order.append(c.name + '_UL')
    for t in src['types labels']:
        n = t.name + '_UL'
        if n in names:
            if t.name in ALLOWED_LABEL_NAME_REPEATS:
                continue
            fail(t, 'constant %s already stands for a class' % n)
        names[n] = t.label_bytes
        order.append(n)
    child = {}
    child_order = []
    for section in class_sections:
        for c in src[section]:
            if c.parent is not None and c.label_bytes is not None:
                n = '%s_%s_UL' % (c.parent.name, c.name)
                if n not in child:
                    child[n] = set()
                    child_order.append(n)
                child[n].add(c.label_bytes)
    dropped = []
    for n in child_order:
        if n in names or len(child[n]) > 1:
            dropped.append(n)
        else:
            names[n] = next(iter(child[n]))
            order.append(n)
    return [(n, names[n]) for n in order], dropped


def generate(src, source_name):
    out = []
    out.append('// Generated by gen_dictionary.py from %s: edit the source, not this file.'
               % source_name)
    out.append('#include "core/dictionary.h"')
    out.append('#include "builtin_labels.h"')
    out.append('')
    out.append('namespace mxfcore {')
    out.append('')
    out.append('namespace {')
    out.append('')

    def table(row_type, var, rows, end):
        out.append('const %s %s[] = {' % (row_type, var))
        out.extend(rows)
        out.append(end)
        out.append('};')
        out.append('')

    tables = [('MainTypeTable', 'types main'), ('Jpeg2000TypeTable', 'types jpeg2000'),
              ('LabelTable', 'types labels')]
    for var, section in tables:
        table('ConstTypeRow', var, [type_row(r) for r in src[section]], TYPE_END)
    ctables = [('MainClassTable', 'classes main'), ('Jpeg2000ClassTable', 'classes jpeg2000'),
               ('XmlClassTable', 'classes xml')]
    for var, section in ctables:
        rows = []
        for r in src[section]:
            if r.parent is None:
                class_rows(r, rows)
        table('ConstClassRow', var, rows, CLASS_END)
    consts, _ = constants(src)
    for n, b in consts:
        out.append('const UInt8 %s_Bytes[16] = {%s};' % (n, ', '.join('0x%02x' % x for x in b)))
    out.append('')
    out.append('} // namespace')
    out.append('')
    out.append('const ConstDictionaryTable BuiltInDictionary[] = {')
    for var, _ in tables:
        out.append('  {DictionaryTypeTable, %s},' % var)
    for var, _ in ctables:
        out.append('  {DictionaryClassTable, %s},' % var)
    out.append('  {0, nullptr},')
    out.append('};')
    out.append('')
    for n, _ in consts:
        out.append('const UL %s(%s_Bytes, PermanentObject());' % (n, n))
    out.append('')
    out.append('} // namespace mxfcore')
    cpp = '\n'.join(out) + '\n'

    h = []
    h.append('// Generated by gen_dictionary.py from %s: edit the source, not this file.'
             % source_name)
    h.append('// Labels of the built-in dictionary by name. They live for the whole run.')
    h.append('#pragma once')
    h.append('')
    h.append('#include "core/identifier.h"')
    h.append('')
    h.append('namespace mxfcore {')
    h.append('')
    for n, _ in consts:
        h.append('extern const UL %s;' % n)
    h.append('')
    h.append('} // namespace mxfcore')
    header = '\n'.join(h) + '\n'
    return cpp, header


def write_if_changed(path, text):
    try:
        with open(path, encoding='ascii') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='ascii', newline='\n') as f:
        f.write(text)
    os.replace(tmp, path)


def print_stats(stats, consts, dropped):
    for name, _ in SECTIONS:
        s = stats[name]
        parts = ['%s %d' % (k, v) for k, v in s.items()]
        print('gen_dictionary: [%s] %s' % (name, ', '.join(parts)))
    print('gen_dictionary: %d label constants' % len(consts))
    if dropped:
        print('gen_dictionary: no constant for the repeated names %s' % ', '.join(dropped))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    if len(argv) == 2:
        source, outdir = os.path.join(here, 'builtin_dictionary.tsv'), argv[1]
    elif len(argv) == 3:
        source, outdir = argv[1], argv[2]
    else:
        print('usage: gen_dictionary.py [SOURCE] OUTDIR', file=sys.stderr)
        return 2
    try:
        src = read_source(source)
        stats = cross_check(src)
        check_counts(stats)
        cpp, header = generate(src, os.path.basename(source))
    except SourceError as e:
        print('gen_dictionary: %s: %s' % (source, e), file=sys.stderr)
        return 1
    except OSError as e:
        print('gen_dictionary: %s' % e, file=sys.stderr)
        return 1
    os.makedirs(outdir, exist_ok=True)
    write_if_changed(os.path.join(outdir, 'builtin_dictionary.cpp'), cpp)
    write_if_changed(os.path.join(outdir, 'builtin_labels.h'), header)
    consts, dropped = constants(src)
    print_stats(stats, consts, dropped)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
