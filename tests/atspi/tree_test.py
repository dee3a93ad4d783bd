# The window's AT-SPI2 tree as a screen reader reads it, with accessibility
# turned on as a reader turns it on: the frame named by the window's title,
# each question a focused entry named by its label, the answer as typed with
# its caret, the closing lines, a failure's text, the saved line; and the run
# (status, VELK.APP, what it says) the same as without a reader
# (quiet_test.py has the run without one).
import os
import unittest

from session import X, App, Signals, Weston, accessibility, cache_items, tree_app, focused, frame, wait_for

TITLE = 'Velvet Eclipse Lancer Knights'
LABELS = ['Handle:', 'Real Name:', 'User Ref #1:', 'User Ref #2:', 'User Ref #3:', 'Voice Phone #:',
          'Name of your bbs:', 'Number of your bbs:', 'What can you contribute to VE:',
          'What are your current affils, if any:']
CLOSING = ('Just upload VELK.APP to Umbra 555-0142\nand you will be considered to join VeLK\nMorvane[VeLK]')


def expected_file(answers):
    order = [('Handle:', 0), ('Real Name:', 1), ('Phone Number:', 5), ('User Ref #1:', 2), ('User Ref #2:', 3),
             ('User Ref #3:', 4), ('BBS Name:', 6), ('BBS Number:', 7), ('Skills:', 8), ('Affils:', 9)]
    return b''.join(label.encode() + answers[i] + b'\r\n' for label, i in order)


class Tree(unittest.TestCase):
    def setUp(self):
        self.x = X()
        self.apps = []
        accessibility(True)

    def tearDown(self):
        for a in self.apps:
            a.close()
        self.x.close()

    def start(self, **kw):
        a = App(self.x, **kw)
        self.apps.append(a)
        a.wait_window()
        return a

    def test_the_form(self):
        app = self.start()
        tree = tree_app()
        self.assertIsNotNone(tree, 'the program is not on the accessibility bus')
        self.assertEqual(frame(tree), ('frame', TITLE))
        self.assertEqual(wait_for(lambda: focused(tree)), ('entry', 'Handle:', '', 0))
        # The same tree in one answer.
        root = '/org/a11y/atspi/accessible/'
        focused_bit = 1 << 12
        self.assertEqual([(path, parent, index, children, name, role, bool(states[0] & focused_bit))
                          for path, parent, index, children, _, name, role, states in cache_items(app.proc.pid)],
                         [(root + 'root', '/org/a11y/atspi/accessible/root', -1, 1, 'velk_app', 75, False),
                          (root + 'frame', root + 'root', 0, 2, TITLE, 23, False),
                          (root + 'label0', root + 'frame', 0, 0, 'Handle:', 29, False),
                          (root + 'entry0', root + 'frame', 1, 0, 'Handle:', 79, True)])

        app.type('Mo')
        self.assertEqual(wait_for(lambda: focused(tree) == ('entry', 'Handle:', 'Mo', 2) and focused(tree)),
                         ('entry', 'Handle:', 'Mo', 2))
        app.keys('BackSpace')
        self.assertEqual(wait_for(lambda: focused(tree) == ('entry', 'Handle:', 'M', 1) and focused(tree)),
                         ('entry', 'Handle:', 'M', 1))
        app.keys('Return')
        self.assertEqual(wait_for(lambda: (focused(tree) or ('',))[1] == 'Real Name:' and focused(tree)),
                         ('entry', 'Real Name:', '', 0))
        # The earlier answer stays readable beside its label.
        names = [(c.getRoleName(), c.name) for c in tree.getChildAtIndex(0)]
        self.assertEqual(names, [('label', 'Handle:'), ('entry', 'Handle:'), ('label', 'Real Name:'),
                                 ('entry', 'Real Name:')])

        # é, typed through a key the server maps to it, is é (code page 437's 130).
        self.x.run('xmodmap', '-e', 'keycode 200 = eacute')
        app.keys('J', 'eacute')
        self.assertEqual(wait_for(lambda: focused(tree) == ('entry', 'Real Name:', 'J\u00e9', 2) and focused(tree)),
                         ('entry', 'Real Name:', 'J\u00e9', 2))

        for label in LABELS[2:]:
            app.keys('Return')
            self.assertEqual(wait_for(lambda: (focused(tree) or ('', ''))[1] == label and focused(tree)),
                             ('entry', label, '', 0))
        app.keys('Return')
        # The closing screen: its lines one focused object, the frame named by
        # the title that asks for the key.
        self.assertEqual(wait_for(lambda: (focused(tree) or ('',))[0] == 'label' and focused(tree)),
                         ('label', CLOSING.replace('\n', ' '), CLOSING, len(CLOSING)))
        self.assertEqual(wait_for(lambda: frame(tree) == ('frame', 'Press any key to save VELK.APP') and frame(tree)),
                         ('frame', 'Press any key to save VELK.APP'))
        self.assertEqual([c.getRoleName() for c in tree.getChildAtIndex(0)], ['label'])

        app.keys('space')
        saved = 'Saved ' + os.path.join(os.path.realpath(app.dir), 'VELK.APP')
        self.assertEqual(wait_for(lambda: (focused(tree) or ('', ''))[1].startswith('Saved') and focused(tree)),
                         ('label', saved, saved, len(saved)))
        self.assertEqual(frame(tree), ('frame', TITLE))
        app.keys('space')
        self.assertEqual(app.end(), 0)
        self.assertEqual(app.file(), expected_file([b'M', b'J\x82'] + [b''] * 8))
        self.assertEqual(app.said(), (b'', (saved + '\n').encode()))

    def test_a_failure(self):
        app = self.start(file_is_dir=True)
        tree = tree_app()
        self.assertIsNotNone(wait_for(lambda: focused(tree)))
        app.type('x')
        self.assertTrue(wait_for(lambda: focused(tree) == ('entry', 'Handle:', 'x', 1)))
        app.keys(*['Return'] * 10)
        self.assertTrue(wait_for(lambda: (focused(tree) or ('',))[0] == 'label'))
        app.keys('space')
        got = wait_for(lambda: (focused(tree) or ('', ''))[1].startswith("Cannot create") and focused(tree))
        self.assertTrue(got, focused(tree))
        role, name, text, caret = got
        self.assertEqual(role, 'label')
        # The message, the system's reason, the lines, where they are kept,
        # the file to upload instead, and the key that closes.
        self.assertTrue(text.startswith("Cannot create 'VELK.APP'\nVELK.APP: Is a directory\nHandle:x\n"), text)
        self.assertIn('The answers are kept in ', text)
        self.assertIn('VELK-1.APP instead of VELK.APP.\nPress any key to close this window.', text)
        app.keys('space')
        self.assertEqual(app.end(), 1)
        out, err = app.said()
        self.assertTrue(out.startswith(b"Cannot create 'VELK.APP'\nHandle:x\n"), out)


class OnlyWhatIsAsked(unittest.TestCase):
    """Events go out only where a listener asked for them: none before, then
    the kind asked for and no other."""

    def setUp(self):
        self.x = X()
        accessibility(True)
        self.app = App(self.x)
        self.app.wait_window()
        self.signals = None

    def tearDown(self):
        if self.signals:
            self.signals.close()
        self.app.close()
        self.x.close()

    def test_events_asked_for(self):
        import pyatspi
        tree = tree_app()
        self.assertEqual(wait_for(lambda: focused(tree)), ('entry', 'Handle:', '', 0))
        self.signals = Signals(self.app.proc.pid)
        self.app.type('ab')
        self.assertTrue(wait_for(lambda: focused(tree) == ('entry', 'Handle:', 'ab', 2)))
        self.assertEqual(self.signals.events(), [])
        pyatspi.Registry.registerEventListener(lambda e: None, 'object:text-changed:insert')
        # The registry tells the program in its own time: letters until one is told.
        for _ in range(20):
            self.app.type('c')
            if wait_for(lambda: self.signals.events(), 1):
                break
        self.app.keys('Return')
        self.assertTrue(wait_for(lambda: (focused(tree) or ('', ''))[1] == 'Real Name:'))
        before = len(self.signals.events())
        self.app.type('d')
        self.assertTrue(wait_for(lambda: len(self.signals.events()) > before))
        # Text inserted, and nothing else: no focus, caret or children events.
        self.assertEqual(set(self.signals.events()), {('org.a11y.atspi.Event.Object', 'TextChanged')})


class Focus(unittest.TestCase):
    """Focus in and out with the window: another window activated, the frame
    is no longer active and nothing of it has the focus; back, the entry has
    it again."""

    def setUp(self):
        self.x = X(window_manager=True)
        accessibility(True)
        self.app = App(self.x)
        # The other window, no accessible application itself.
        self.other = App(self.x, env={'DBUS_SESSION_BUS_ADDRESS': 'unix:path=/nonexistent'})

    def tearDown(self):
        self.app.close()
        self.other.close()
        self.x.close()

    def active(self, tree):
        import pyatspi
        try:
            return tree.getChildAtIndex(0).getState().contains(pyatspi.STATE_ACTIVE)
        except Exception:
            return None

    def test_focus_follows_the_window(self):
        tree = tree_app()
        mine = wait_for(self.app.own_window)
        other = wait_for(self.other.own_window)
        self.assertTrue(mine and other)
        self.x.run('xdotool', 'windowactivate', '--sync', mine)
        self.assertEqual(wait_for(lambda: focused(tree)), ('entry', 'Handle:', '', 0))
        self.assertTrue(wait_for(lambda: self.active(tree)))
        self.x.run('xdotool', 'windowactivate', '--sync', other)
        self.assertTrue(wait_for(lambda: self.active(tree) is False and focused(tree) is None))
        self.x.run('xdotool', 'windowactivate', '--sync', mine)
        self.assertEqual(wait_for(lambda: self.active(tree) and focused(tree)), ('entry', 'Handle:', '', 0))


class OnAndOff(unittest.TestCase):
    """The window follows the session's word mid-run: off, it is no
    accessible application; turned on, it joins where the form is; off
    again, it leaves."""

    def setUp(self):
        self.x = X()
        accessibility(False)
        self.app = App(self.x)
        self.app.wait_window()

    def tearDown(self):
        self.app.close()
        self.x.close()
        accessibility(True)

    def test_turned_on_and_off_mid_run(self):
        self.app.type('Mo')
        self.app.keys('Return')
        self.assertTrue(wait_for(lambda: self.app.title() == TITLE))
        self.assertIsNone(tree_app(seconds=1))
        accessibility(True)
        tree = tree_app()
        self.assertIsNotNone(tree)
        self.assertEqual(wait_for(lambda: focused(tree)), ('entry', 'Real Name:', '', 0))
        self.assertEqual(tree.getChildAtIndex(0).getChildAtIndex(1).queryText().getText(0, -1), 'Mo')
        accessibility(False)
        self.assertTrue(wait_for(lambda: tree_app(seconds=0) is None))
        # Still the same run, every key taken.
        self.app.keys(*['Return'] * 9)
        self.assertTrue(wait_for(lambda: self.app.title() == 'Press any key to save VELK.APP'))
        self.app.keys('space')
        self.assertTrue(wait_for(lambda: self.app.file() is not None))
        self.app.keys('space')
        self.assertEqual(self.app.end(), 0)
        self.assertEqual(self.app.file(), expected_file([b'Mo'] + [b''] * 9))


class WaylandTree(unittest.TestCase):
    """The same tree from the Wayland window: AT-SPI2 has no tie to a display."""

    def setUp(self):
        self.x = X()
        self.weston = Weston(self.x)
        accessibility(True)
        self.app = App(self.x, env=self.weston.env)

    def tearDown(self):
        self.app.close()
        self.weston.close()
        self.x.close()

    def test_the_first_questions(self):
        tree = tree_app()
        self.assertIsNotNone(tree, 'the program is not on the accessibility bus')
        self.assertEqual(frame(tree), ('frame', TITLE))
        self.assertEqual(wait_for(lambda: focused(tree)), ('entry', 'Handle:', '', 0))
        self.app.type('Mo')
        self.assertEqual(wait_for(lambda: focused(tree) == ('entry', 'Handle:', 'Mo', 2) and focused(tree)),
                         ('entry', 'Handle:', 'Mo', 2))
        self.app.keys('BackSpace', 'Return')
        self.assertEqual(wait_for(lambda: (focused(tree) or ('', ''))[1] == 'Real Name:' and focused(tree)),
                         ('entry', 'Real Name:', '', 0))
        # On the compositor, not on the X server beside it.
        self.assertEqual(self.x.run('xdotool', 'search', '--classname', 'org.velk.AppGenerator').stdout, '')


if __name__ == '__main__':
    unittest.main(verbosity=2)
