#!/usr/bin/env python3
"""The layer check on small trees: a clean one passes, each kind of wrong include fails and is named."""
import os
import tempfile
import unittest

import check_layers

RULES = """
api: lib/include
base: base
lib: base lib lib/include
lib/include: lib/include
app: base lib/include app
"""


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.top = self.dir.name
        self.rules = os.path.join(self.top, 'layers.txt')
        with open(self.rules, 'w') as f:
            f.write(RULES)
        self.write('base/Clock.h', '#pragma once\n#include <cstdint>\n')
        self.write('lib/Encoder.h', '#pragma once\n#include "base/Clock.h"\n')
        self.write('lib/Encoder.cpp', '#include "lib/Encoder.h"\n#include "Lib.h"\n')
        self.write('lib/include/Lib.h', '#pragma once\n')
        self.write('app/main.cpp', '#include "Lib.h"\n#include "base/Clock.h"\n#include <vector>\n')

    def tearDown(self):
        self.dir.cleanup()

    def write(self, path, text):
        full = os.path.join(self.top, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(text)

    def faults(self):
        return check_layers.check(self.top, self.rules)

    def test_clean_tree_passes(self):
        self.assertEqual([], self.faults())

    def test_wrong_includes_fail(self):
        cases = [
            ('lower layer includes a higher one', 'base/Bad.cpp', '#include "lib/Encoder.h"\n',
             'base may not include headers of lib'),
            ('program reaches a private header', 'app/Bad.cpp', '#include "lib/Encoder.h"\n',
             'app may not include headers of lib'),
            ('client interface reaches a private header', 'lib/include/Bad.h', '#include "base/Clock.h"\n',
             'lib/include may not include headers of base'),
            ('path that climbs out of its folder', 'app/Bad.cpp', '#include "../lib/Encoder.h"\n',
             'climbs'),
            ('header the tree does not have', 'app/Bad.cpp', '#include "lib/Gone.h"\n', 'no such header'),
            ('file in no layer', 'tools/x.cpp', '#include "base/Clock.h"\n', 'in no layer'),
        ]
        for name, path, text, message in cases:
            with self.subTest(name):
                self.write(path, text)
                faults = self.faults()
                self.assertEqual(1, len(faults), faults)
                self.assertIn(path + ':1:', faults[0])
                self.assertIn(message, faults[0])
                os.remove(os.path.join(self.top, path))

    def test_program_exit_code(self):
        self.write('base/Bad.cpp', '#include "lib/Encoder.h"\n')
        self.assertEqual(1, check_layers.main(['check_layers.py', self.top, self.rules]))
        os.remove(os.path.join(self.top, 'base/Bad.cpp'))
        self.assertEqual(0, check_layers.main(['check_layers.py', self.top, self.rules]))


class TreeRulesTest(unittest.TestCase):
    """The tree's own rules give the folders still to come the directions the architecture names."""

    def test_coming_folders_point_down(self):
        rules_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'layers.txt')
        cases = [
            ('platform/ipc/Transport.cpp', 'platform/sys/File.h', True),
            ('platform/ipc/Transport.cpp', 'platform/ui/Timers.h', False),
            ('platform/ipc/qt/QtAttachment.cpp', 'platform/ipc/Transport.h', True),
            ('platform/mci/Mci.cpp', 'platform/ipc/Transport.h', False),
            ('platform/host/Host.cpp', 'manager/include/QvMpgMan.h', False),
            ('deck/DeckApp.cpp', 'platform/mci/Mci.h', True),
            ('deck/DeckApp.cpp', 'platform/ipc/Transport.h', True),
            ('deck/DeckApp.cpp', 'settings/include/QvMpgUI.h', True),
            ('deck/DeckApp.cpp', 'controller/CQvMpgCtrlDlg.h', False),
            ('plugins/Plugin.cpp', 'platform/host/Host.h', True),
            ('plugins/Plugin.cpp', 'manager/include/QvMpgMan.h', True),
            ('plugins/Plugin.cpp', 'platform/ui/Timers.h', False),
            ('scheduler/Scheduler.cpp', 'platform/ipc/Transport.h', True),
            ('scheduler/Scheduler.cpp', 'settings/include/QvMpgUI.h', True),
            ('scheduler/Scheduler.cpp', 'controller/CQvMpgCtrlDlg.h', False),
            ('scheduler/Scheduler.cpp', 'manager/include/QvMpgMan.h', False),
            ('controller/Server.cpp', 'platform/ipc/Transport.h', True),
            ('controller/Server.cpp', 'deck/DeckApp.h', False),
            ('controller/tools/qvproject.cpp', 'controller/ProjectFile.h', True),
            ('platform/sys/File.cpp', 'platform/ipc/Transport.h', False),
        ]
        with tempfile.TemporaryDirectory() as top:
            for including, included, allowed in cases:
                with self.subTest(f'{including} -> {included}'):
                    for path, text in ((included, '#pragma once\n'), (including, f'#include "{included}"\n')):
                        full = os.path.join(top, path)
                        os.makedirs(os.path.dirname(full), exist_ok=True)
                        with open(full, 'w') as f:
                            f.write(text)
                    faults = check_layers.check(top, rules_path)
                    self.assertEqual([] if allowed else 1, faults if allowed else len(faults), faults)
                    os.remove(os.path.join(top, including))


if __name__ == '__main__':
    unittest.main()
