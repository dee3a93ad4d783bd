# Orca itself reading the window, its speech sent to a file through
# speech-dispatcher's generic module: the first question when the window
# opens, each letter as it is typed, the next question after Enter, the
# closing screen, the saved line, and a failure. Run inside dbus-run-session.
import os
import unittest

from session import X, App, OrcaReading, Weston, wait_for

CLOSING = ('Just upload VELK.APP to Umbra 555-0142 and you will be considered to join VeLK Morvane[VeLK]')


class Orca(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = X()
        cls.orca = OrcaReading(cls.x)

    @classmethod
    def tearDownClass(cls):
        cls.orca.close()
        cls.x.close()

    def said(self):
        return self.orca.said()

    def hears(self, line, after=0, seconds=30):
        """Whether Orca says line (after the first `after` lines of its speech)."""
        return wait_for(lambda: line in self.said()[after:], seconds)

    def setUp(self):
        self.apps = []

    def tearDown(self):
        for a in self.apps:
            a.close()

    def step(self, do, line):
        start = len(self.said())
        do()
        self.assertTrue(self.hears(line, start), '%r not said; Orca said %r' % (line, self.said()[start:]))

    def test_the_form_spoken(self):
        app = App(self.x)
        self.apps.append(app)
        self.step(app.wait_window, 'Handle: entry.')
        self.step(lambda: app.type('M'), 'M')
        self.step(lambda: app.type('o'), 'o')
        self.step(lambda: app.keys('Return'), 'Real Name: entry.')
        for label in ['User Ref #1:', 'User Ref #2:', 'User Ref #3:', 'Voice Phone #:', 'Name of your bbs:',
                      'Number of your bbs:', 'What can you contribute to VE:', 'What are your current affils, if any:']:
            self.step(lambda: app.keys('Return'), label + ' entry.')
        self.step(lambda: app.keys('Return'), CLOSING + ' label.')
        self.step(lambda: app.keys('space'), 'Saved ' + os.path.join(os.path.realpath(app.dir), 'VELK.APP') + ' label.')
        app.keys('space')
        self.assertEqual(app.end(), 0)
        self.assertTrue(app.file().startswith(b'Handle:Mo\r\nReal Name:\r\n'))

    def test_a_failure_spoken(self):
        app = App(self.x, file_is_dir=True)
        self.apps.append(app)
        self.step(app.wait_window, 'Handle: entry.')
        self.step(lambda: app.type('x'), 'x')
        self.step(lambda: app.keys(*['Return'] * 10), CLOSING + ' label.')
        start = len(self.said())
        app.keys('space')
        # The message, the system's reason under it, then the lines.
        said = wait_for(lambda: [l for l in self.said()[start:] if l.startswith("Cannot create 'VELK.APP' VELK.APP: Is a directory Handle:x ")])
        self.assertTrue(said, self.said()[start:])
        self.assertIn('The answers are kept in ', said[0])
        app.keys('space')
        self.assertEqual(app.end(), 1)


    def test_wayland_keys_reach_orca(self):
        # On Wayland the keys reach Orca only through the program: the
        # compositor on an X server of its own, which Orca never sees.
        x = X()
        weston = Weston(x)
        try:
            start = len(self.said())
            app = App(x, env=weston.env)
            self.apps.append(app)
            self.assertTrue(self.hears('Handle: entry.', start), self.said()[start:])
            self.step(lambda: app.type('W'), 'W')
            self.step(lambda: app.keys('Return'), 'Real Name: entry.')
        finally:
            for a in self.apps:
                a.close()
            self.apps = []
            weston.close()
            x.close()


if __name__ == '__main__':
    unittest.main(verbosity=2)
