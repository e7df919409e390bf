#!/usr/bin/env python3
"""Writes the built-in dictionary as XML dictionary documents.

    python3 gen_xml_dictionary.py [SOURCE] OUTDIR

reads the one source of the built-in dictionary (builtin_dictionary.tsv, through
gen_dictionary.read_source) and writes

    OUTDIR/builtin_dictionary.xml  a dictionary document: the three type tables as types
                                   sections, the three class tables as classes sections
    OUTDIR/builtin_types.xml       a types document: the type tables, the labels as its
                                   last section

in the vocabulary of the library's XML dictionary reader, table order kept, so that reading
them gives the records the compiled tables give. A row the vocabulary cannot carry stops it
with a message and exit code 1.
"""

import os
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
DICTIONARY_DIR = os.path.join(HERE, '..', 'src', 'multimedia', 'dshowflt', 'mxf', 'library', 'core',
                              'dictionary')
sys.path.insert(0, DICTIONARY_DIR)

import gen_dictionary as gd  # noqa: E402

# The reader's own element names: a type or class of one of these names would end a section.
RESERVED = {'MXFDictionary', 'MXFTypes', 'MXFLabels', 'Labels', 'MXFClasses', 'Basic',
            'Interpretation', 'Multiple', 'Compound', 'Enumeration'}
# Class "type" values that are not an item's value type (compared without case).
CONTAINER_WORDS = {w.lower() for w in (
    'localSet', 'subLocalSet', 'fixedPack', 'subFixedPack', 'variablePack', 'subVariablePack',
    'vector', 'subVector', 'array', 'subArray', 'universalSet')}
SECTION_OF = {'basic': 'Basic', 'interpretation': 'Interpretation', 'multiple': 'Multiple',
              'compound': 'Compound', 'enumeration': 'Enumeration'}
CONTAINER_TYPE = {'set': 'localSet', 'pack': 'fixedPack', 'vector': 'vector', 'array': 'array'}
USE_TEXT = {'optional': 'optional', 'decoder': 'decoder required', 'encoder': 'encoder required',
            'required': 'required', 'best': 'best effort', 'toxic': 'toxic', 'dark': 'dark'}


def attrs(pairs):
    return ''.join(' %s="%s"' % (n, escape(v, {'"': '&quot;', '\t': '&#9;', '\n': '&#10;'}))
                   for n, v in pairs if v is not None)


def given(text):
    return None if text == '-' else text


def check_name(row, name):
    if name in RESERVED:
        gd.fail(row, 'the name "%s" is an element of the XML vocabulary' % name)


def type_attributes(r):
    """The attributes of a basic, interpretation, multiple, compound or enumeration element."""
    a = [('detail', r.detail)]
    if r.kind == 'basic':
        a.append(('size', str(r.size_value)))
        if r.endian_value:
            a.append(('endian', 'yes'))
    elif r.endian_value:
        gd.fail(r, 'only a basic type carries endian in XML')
    if r.kind in ('interpretation', 'multiple'):
        a.append(('base', r.base))
        if r.size_value:
            a.append(('size', str(r.size_value)))
        if r.batch_value:
            a.append(('type', 'Batch'))
    if r.kind == 'enumeration':
        a.append(('type', r.base))
    if r.kind in ('compound', 'enumeration') and (r.size_value or r.ref != '-' or r.target != '-'):
        gd.fail(r, 'a %s carries no size or reference in XML' % r.kind)
    if r.label_bytes is not None:
        a.append(('ul', gd.urn_text(r.label_bytes)))
    if r.ref != '-':
        a.append(('ref', r.ref))
    a.append(('target', given(r.target)))
    return a


def child_attributes(r, group):
    check_name(r, r.name)
    if r.name == group.name:
        gd.fail(r, 'a member named like its type would end the type')
    if r.kind == 'member':
        a = [('detail', r.detail), ('type', r.base)]
        if r.size_value:
            a.append(('size', str(r.size_value)))
        if r.label_bytes is not None:
            a.append(('ul', gd.urn_text(r.label_bytes)))
        return a
    if r.label_bytes is not None or r.size_value:
        gd.fail(r, 'an enumeration value carries no label or size in XML')
    return [('detail', r.detail), ('value', r.value)]


def type_sections(rows, out, pad):
    """The rows of one type table as sections, a new section wherever the kind changes."""
    section = None
    for r in rows:
        if r.kind in ('member', 'value'):
            continue
        check_name(r, r.name)
        want = SECTION_OF[r.kind]
        if want != section:
            if section:
                out.append('%s</%s>' % (pad, section))
            out.append('%s<%s>' % (pad, want))
            section = want
        inner = pad + '  '
        if r.children:
            out.append('%s<%s%s>' % (inner, r.name, attrs(type_attributes(r))))
            for c in r.children:
                out.append('%s  <%s%s/>' % (inner, c.name, attrs(child_attributes(c, r))))
            out.append('%s</%s>' % (inner, r.name))
        else:
            out.append('%s<%s%s/>' % (inner, r.name, attrs(type_attributes(r))))
    if section:
        out.append('%s</%s>' % (pad, section))


def label_elements(rows, out, pad):
    for r in rows:
        check_name(r, r.name)
        mask = gd.spaced(r.mask_bytes) if r.mask_bytes is not None else None
        out.append('%s<%s%s/>' % (pad, r.name, attrs([
            ('detail', r.detail), ('ul', gd.dotted(r.label_bytes)), ('mask', mask)])))


def class_attributes(r, inherited_extend):
    a = [('detail', r.detail)]
    if r.use != '-':
        a.append(('use', USE_TEXT[r.use]))
    if r.kind == 'item':
        if r.base.lower() in CONTAINER_WORDS:
            gd.fail(r, 'the value type "%s" reads as a container in XML' % r.base)
        a.append(('type', r.base))
    else:
        a.append(('type', CONTAINER_TYPE[r.kind]))
        a.append(('base', given(r.base)))
    if r.tag_value:
        a.append(('key', '%02x %02x' % (r.tag_value >> 8, r.tag_value & 0xFF)))
        a.append(('globalKey', gd.spaced(r.label_bytes)))
    elif r.label_bytes is not None:
        a.append(('key', gd.spaced(r.label_bytes)))
    if r.kind in ('set', 'pack'):
        names = ('keyFormat', 'lengthFormat')
    else:
        names = ('minLength', 'maxLength')
    if r.min_value:
        a.append((names[0], str(r.min_value)))
    if r.max_value:
        a.append((names[1], str(r.max_value)))
    a.append(('default', given(r.default)))
    a.append(('dvalue', given(r.dvalue)))
    if r.ref != '-':
        a.append(('ref', r.ref))
    a.append(('target', given(r.target)))
    if bool(r.extend_value) != inherited_extend:
        a.append(('extendSubs', 'true' if r.extend_value else 'false'))
    return a


def class_element(r, out, pad, inherited_extend=True):
    check_name(r, r.name)
    a = attrs(class_attributes(r, inherited_extend))
    if r.kind in gd.CONTAINERS:
        out.append('%s<%s%s>' % (pad, r.name, a))
        for c in r.children:
            class_element(c, out, pad + '  ', bool(r.extend_value))
        out.append('%s</%s>' % (pad, r.name))
    else:
        out.append('%s<%s%s/>' % (pad, r.name, a))


def header(source_name):
    return ['<?xml version="1.0" encoding="US-ASCII"?>',
            '<!-- Generated by gen_xml_dictionary.py from %s: edit the source, not this file. -->'
            % source_name]


def dictionary_document(src, source_name):
    out = header(source_name)
    out.append('<MXFDictionary>')
    for section in ('types main', 'types jpeg2000'):
        out.append('  <!-- [%s] -->' % section)
        out.append('  <MXFTypes>')
        type_sections(src[section], out, '    ')
        out.append('  </MXFTypes>')
    out.append('  <!-- [types labels] -->')
    out.append('  <MXFLabels>')
    label_elements(src['types labels'], out, '    ')
    out.append('  </MXFLabels>')
    for section in ('classes main', 'classes jpeg2000', 'classes xml'):
        out.append('  <!-- [%s] -->' % section)
        out.append('  <MXFClasses>')
        for r in src[section]:
            if r.parent is None:
                class_element(r, out, '    ')
        out.append('  </MXFClasses>')
    out.append('</MXFDictionary>')
    return '\n'.join(out) + '\n'


def types_document(src, source_name):
    out = header(source_name)
    out.append('<MXFTypes>')
    for section in ('types main', 'types jpeg2000'):
        out.append('  <!-- [%s] -->' % section)
        type_sections(src[section], out, '  ')
    out.append('  <!-- [types labels] -->')
    out.append('  <Labels>')
    label_elements(src['types labels'], out, '    ')
    out.append('  </Labels>')
    out.append('</MXFTypes>')
    return '\n'.join(out) + '\n'


def main(argv):
    if len(argv) == 2:
        source, outdir = os.path.join(DICTIONARY_DIR, 'builtin_dictionary.tsv'), argv[1]
    elif len(argv) == 3:
        source, outdir = argv[1], argv[2]
    else:
        print('usage: gen_xml_dictionary.py [SOURCE] OUTDIR', file=sys.stderr)
        return 2
    name = os.path.basename(source)
    try:
        src = gd.read_source(source)
        gd.cross_check(src)
        documents = {'builtin_dictionary.xml': dictionary_document(src, name),
                     'builtin_types.xml': types_document(src, name)}
    except gd.SourceError as e:
        print('gen_xml_dictionary: %s: %s' % (source, e), file=sys.stderr)
        return 1
    os.makedirs(outdir, exist_ok=True)
    for file_name, text in documents.items():
        gd.write_if_changed(os.path.join(outdir, file_name), text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
