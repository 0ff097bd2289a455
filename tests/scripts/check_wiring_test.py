#!/usr/bin/env python3
"""scripts/check-wiring tells a wired hook or setting from one the program
never sets or never reads: one small source tree per case, each with the one
use that decides it."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, 'scripts', 'check-wiring')

HOOKS = '''\
#pragma once
#include <functional>
#include <optional>
struct Hooks {
  std::function<void()> wake;
  std::function<std::optional<int>()> idle;
};
'''
SETTINGS = '''\
#pragma once
struct Settings {
  bool limit_on = false;
  int limit_kb = 10;
};
'''
CODEC = '''\
#include "app/settings/settings.hpp"
auto k_fields = std::tuple{field("limit_on", &Settings::limit_on), field("limit_kb", &Settings::limit_kb)};
'''
# Both settings are edited by the options window and both are acted on.
OPTIONS = '''\
#include "app/settings/settings.hpp"
void page(Settings& w) { check(w.limit_on, "Limit"); number(w.limit_kb); }
'''
ACTS = '''\
#include "app/settings/settings.hpp"
int limit(const Settings& s) { return s.limit_on ? s.limit_kb : 0; }
'''
CALLS = '''\
#include "app/core/hooks.hpp"
void step(Hooks& h) {
  if (h.wake)
    h.wake();
  auto idle = h.idle ? h.idle() : std::nullopt;
}
'''
SETS = '''\
#include "app/core/hooks.hpp"
void connect(Hooks& h) {
  h.wake = [] {};
  h.idle = [] { return std::optional<int>(3); };
}
'''

BASE = {
    'app/core/hooks.hpp': HOOKS,
    'app/core/step.cpp': CALLS,
    'app/settings/settings.hpp': SETTINGS,
    'app/settings/field_table.hpp': CODEC,
    'app/options/page.cpp': OPTIONS,
    'app/core/limit.cpp': ACTS,
}

# (name, files changed from BASE (None: removed), what the check must print;
# None: it passes)
CASES = [
    ('every hook set and called, every setting edited and acted on', {'app/core/connect.cpp': SETS}, None),
    ('a hook called but never set', {'app/core/connect.cpp': SETS.replace('h.idle = [] { return std::optional<int>(3); };', '')},
     'Hooks::idle is called but nothing in src/ assigns it'),
    ('a hook only ever emptied', {'app/core/connect.cpp': SETS.replace('[] { return std::optional<int>(3); }', '{}')},
     'Hooks::idle is called but nothing in src/ assigns it'),
    ('a hook set by a designated initialiser',
     {'app/core/connect.cpp': '#include "app/core/hooks.hpp"\nHooks h{.wake = [] {}, .idle = [] { return 1; }};\n'}, None),
    ('a hook set by a positional initialiser',
     {'app/core/connect.cpp': '#include "app/core/hooks.hpp"\nauto h = Hooks{[] {}, [] { return 1; }};\n'}, None),
    ('a hook of the same name set in a struct the caller does not see',
     {'app/other/other.hpp': 'struct Other { std::function<int()> idle; };\n',
      'app/other/other.cpp': '#include "app/other/other.hpp"\nvoid f(Other& o) { o.idle = [] { return 1; }; o.idle(); }\n',
      'app/core/connect.cpp': '#include "app/core/hooks.hpp"\nvoid c(Hooks& h) { h.wake = [] {}; }\n'},
     'Hooks::idle is called but nothing in src/ assigns it'),
    ('a hook whose empty value has the program\'s own default',
     {'app/core/step.cpp': CALLS.replace('std::nullopt', 'system_idle()'),
      'app/core/connect.cpp': '#include "app/core/hooks.hpp"\nvoid c(Hooks& h) { h.wake = [] {}; }\n'}, None),
    ('a hook set but never called',
     {'app/core/connect.cpp': SETS, 'app/core/step.cpp': '#include "app/core/hooks.hpp"\nvoid s(Hooks& h) { h.wake(); }\n'},
     'Hooks::idle is assigned but nothing in src/ calls it'),
    ('a setting only kept and edited',
     {'app/core/connect.cpp': SETS, 'app/core/limit.cpp': ACTS.replace('s.limit_on ? s.limit_kb : 0', 's.limit_on')},
     'Settings::limit_kb is kept and edited but nothing in src/ acts on it'),
    ('a setting read by another program from the settings file',
     {'app/core/connect.cpp': SETS, 'app/core/limit.cpp': ACTS.replace('s.limit_on ? s.limit_kb : 0', 's.limit_on'),
      'nmhost/rules.cpp': 'auto fields = std::tuple{json::field("limit_kb", &Rules::limit_kb)};\n'}, None),
    ('a setting read but never set',
     {'app/core/connect.cpp': SETS, 'app/options/page.cpp': OPTIONS.replace(' number(w.limit_kb);', '')},
     'Settings::limit_kb is read but nothing in src/ sets it'),
]


def run(files):
    with tempfile.TemporaryDirectory() as tree:
        for rel, text in files.items():
            if text is None:
                continue
            path = os.path.join(tree, 'src', rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(textwrap.dedent(text))
        return subprocess.run([sys.executable, CHECK, '--root', tree], capture_output=True, text=True)


class CheckWiring(unittest.TestCase):
    def test_each_case(self):
        for name, changes, offence in CASES:
            with self.subTest(name):
                result = run({**BASE, **changes})
                if offence is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn(offence, result.stdout)
                    self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)


if __name__ == '__main__':
    unittest.main()
