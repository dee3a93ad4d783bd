# Orca itself reading the window, its speech sent to a file through
# speech-dispatcher's generic module: the first question when the window
# opens, each letter as it is typed, the next question after Enter, the
# closing screen, the saved line, and a failure. Run inside dbus-run-session.
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from session import X, App, accessibility, wait_for

CLOSING = ('Just upload VELK.APP to Umbra 555-0142 and you will be considered to join VeLK Morvane[VeLK]')


class Orca(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix='velk-orca-')
        home = cls.home
        cls.spoken = os.path.join(home, 'spoken')
        open(cls.spoken, 'w').close()
        conf = os.path.join(home, '.config', 'speech-dispatcher')
        os.makedirs(os.path.join(conf, 'modules'))
        runtime = os.path.join(home, 'run')
        os.mkdir(runtime, 0o700)
        # No sound device: libao's null driver; every utterance a line of the file.
        with open(os.path.join(home, '.libao'), 'w') as f:
            f.write('default_driver=null\n')
        with open(os.path.join(conf, 'speechd.conf'), 'w') as f:
            f.write('AudioOutputMethod "libao"\nAddModule "file" "sd_generic" "file.conf"\nDefaultModule file\n')
        with open(os.path.join(conf, 'modules', 'file.conf'), 'w') as f:
            # The module quotes the text for single quotes.
            f.write('GenericExecuteSynth "printf \'%%s\\\\n\' \'$DATA\' >> %s"\nAddVoice "en" "MALE1" "x"\n'
                    % cls.spoken)
        cls.x = X()
        cls.x.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), XDG_RUNTIME_DIR=runtime)
        accessibility(True)
        cls.orca = subprocess.Popen(['orca', '--user-prefs', os.path.join(home, 'prefs')], env=cls.x.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert cls.hears('Screen reader on.'), 'Orca did not start'

    @classmethod
    def tearDownClass(cls):
        # Orca ignores SIGTERM for long; speech-dispatcher stays for a while after it.
        cls.orca.send_signal(signal.SIGKILL)
        cls.orca.wait()
        pidfile = os.path.join(cls.home, 'run', 'speech-dispatcher', 'pid', 'speech-dispatcher.pid')
        if os.path.exists(pidfile):
            with open(pidfile) as f:
                try:
                    os.kill(int(f.read().strip()), signal.SIGKILL)
                except (ValueError, ProcessLookupError):
                    pass
        cls.x.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def said(cls):
        with open(cls.spoken) as f:
            return [line.strip() for line in f]

    @classmethod
    def hears(cls, line, after=0, seconds=30):
        """Whether Orca says line (after the first `after` lines of its speech)."""
        return wait_for(lambda: line in cls.said()[after:], seconds)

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
        said = wait_for(lambda: [l for l in self.said()[start:] if l.startswith("Cannot create 'VELK.APP' Handle:x ")])
        self.assertTrue(said, self.said()[start:])
        self.assertIn('The answers are kept in ', said[0])
        app.keys('space')
        self.assertEqual(app.end(), 1)


if __name__ == '__main__':
    unittest.main(verbosity=2)
