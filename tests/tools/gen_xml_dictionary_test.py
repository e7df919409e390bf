#!/usr/bin/env python3
"""tools/gen_xml_dictionary.py refuses what the XML vocabulary cannot carry, and writes the two
documents from the real source. (That they read back as the compiled dictionary is the round
trip of mxfxmldoc_tests.)"""

import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
TOOL = os.path.join(TOP, 'tools', 'gen_xml_dictionary.py')
SOURCE = os.path.join(TOP, 'src', 'multimedia', 'dshowflt', 'mxf', 'library', 'core', 'dictionary',
                      'builtin_dictionary.tsv')


def run(source, outdir):
    return subprocess.run([sys.executable, TOOL, source, outdir], capture_output=True, text=True)


class Refusals(unittest.TestCase):
    def refused(self, old, new, why):
        with open(SOURCE, encoding='ascii') as f:
            text = f.read()
        self.assertEqual(text.count(old), 1, old)
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, 'changed.tsv')
            with open(source, 'w', encoding='ascii', newline='\n') as f:
                f.write(text.replace(old, new))
            result = run(source, os.path.join(tmp, 'out'))
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn(why, result.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, 'out')))

    def test_type_named_like_a_section(self):
        # A type "Basic" inside <Basic> would end the section at its own closing tag.
        self.refused('basic\tFloat80\t', 'basic\tBasic\t', 'an element of the XML vocabulary')

    def test_endian_on_an_interpretation(self):
        self.refused('multiple\tISO7String\tISO 7-bit character string\tISO7\t'
                     '06 0E 2B 34 01 04 01 01 01 10 04 00 00 00 00 00\t-\t0\t0\t',
                     'multiple\tISO7String\tISO 7-bit character string\tISO7\t'
                     '06 0E 2B 34 01 04 01 01 01 10 04 00 00 00 00 00\t-\t0\t1\t',
                     'only a basic type carries endian')


class Documents(unittest.TestCase):
    def test_both_documents_parse_and_keep_the_table_order(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run(SOURCE, tmp)
            self.assertEqual(result.returncode, 0, result.stderr)
            dictionary = ET.parse(os.path.join(tmp, 'builtin_dictionary.xml')).getroot()
            types = ET.parse(os.path.join(tmp, 'builtin_types.xml')).getroot()
        self.assertEqual(dictionary.tag, 'MXFDictionary')
        self.assertEqual([c.tag for c in dictionary],
                         ['MXFTypes', 'MXFTypes', 'MXFLabels', 'MXFClasses', 'MXFClasses', 'MXFClasses'])
        self.assertEqual(types.tag, 'MXFTypes')
        self.assertEqual(types[-1].tag, 'Labels')
        # The first rows of the main type table, in order, and a tagged item's two keys.
        self.assertEqual([e.tag for e in dictionary[0][0]][:3], ['Float32', 'Float64', 'Float80'])
        preface = dictionary.find('MXFClasses/Preface')
        self.assertEqual(preface.get('type'), 'localSet')
        version = preface.find('Version')
        self.assertEqual(version.get('key'), '3b 05')
        self.assertEqual(len(version.get('globalKey').split()), 16)


if __name__ == '__main__':
    unittest.main()
