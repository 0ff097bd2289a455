#!/usr/bin/env python3
"""scripts/check-app-layout refuses each way the application's libraries
could let an upward use through: one case per rule, each a change to the
real src/app/CMakeLists.txt, and the real file itself passes."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, 'scripts', 'check-app-layout')
REAL = open(os.path.join(ROOT, 'src', 'app', 'CMakeLists.txt'), encoding='utf-8').read()

# (name, [(text in the real file, its replacement)], what the check must print)
CASES = [
    ('a layer in two libraries',
     [('tov_component(app FOLDERS theme', 'tov_component(app FOLDERS core theme')],
     'core/ is in tov_app_core and tov_app'),
    ('a layer in no library',
     [('crashui shell\n', 'crashui\n')],
     'shell/ is in none of the application\'s libraries'),
    ('a library links one above it',
     [('DEPS tov_base tov_platform tov_i18n tov_engine', 'DEPS tov_app tov_base tov_platform tov_i18n tov_engine')],
     'tov_app_data links tov_app, which lies above it'),
    ('a library does not link the one beneath it',
     [('DEPS tov_app_data tov_app_artwork', 'DEPS tov_app_artwork')],
     'tov_app_core does not link tov_app_data, the library beneath it'),
    ('a lower library holds an upper layer',
     [('FOLDERS model settings secrets store', 'FOLDERS model settings secrets store host'),
      ('FOLDERS theme icons text host', 'FOLDERS theme icons text')],
     'tov_app_core holds a layer beneath one of tov_app_data'),
    ('a folder that is no layer',
     [('FOLDERS core', 'FOLDERS core ui')],
     'tov_app_core: ui/ is not a layer of the application'),
]


def run(text):
    with tempfile.NamedTemporaryFile('w', suffix='.txt', delete=False) as f:
        f.write(text)
    try:
        return subprocess.run([sys.executable, CHECK, '--cmake', f.name], capture_output=True, text=True)
    finally:
        os.unlink(f.name)


class CheckAppLayout(unittest.TestCase):
    def test_the_real_libraries_pass(self):
        result = run(REAL)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_each_way_up_is_refused(self):
        for name, edits, offence in CASES:
            with self.subTest(name):
                text = REAL
                for old, new in edits:
                    self.assertIn(old, text)
                    text = text.replace(old, new, 1)
                result = run(text)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(offence, result.stdout)


if __name__ == '__main__':
    unittest.main()
