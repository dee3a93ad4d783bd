# Where the session's accessibility is missing or misbehaves, the window
# works exactly as it does without: the same status, VELK.APP and streams,
# every key reaching the program, nothing on the terminal. Run inside
# dbus-run-session, whose bus the stand-ins (fake_bus.py) take.
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from session import X, App, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = 'Velvet Eclipse Lancer Knights'
ANSWERS = ['ok', 'Jo', 'a', 'b', 'c', '555', 'bbs', '1', 'x', 'y']


def expected_file():
    order = [('Handle:', 0), ('Real Name:', 1), ('Phone Number:', 5), ('User Ref #1:', 2), ('User Ref #2:', 3),
             ('User Ref #3:', 4), ('BBS Name:', 6), ('BBS Number:', 7), ('Skills:', 8), ('Affils:', 9)]
    return b''.join(label.encode() + ANSWERS[i].encode() + b'\r\n' for label, i in order)


def silent_socket(path):
    """A socket that takes connections and never says a word."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    s.listen(8)

    def accept(held=[]):
        while True:
            try:
                held.append(s.accept()[0])
            except OSError:
                return
    threading.Thread(target=accept, daemon=True).start()
    return s


def stand_in(*argv, env=None):
    p = subprocess.Popen([sys.executable, os.path.join(HERE, 'fake_bus.py'), *argv], stdout=subprocess.PIPE,
                         text=True, env=env)
    assert p.stdout.readline().strip() == 'ready'
    return p


class Quiet(unittest.TestCase):
    def setUp(self):
        self.x = X()
        self.dir = tempfile.mkdtemp(prefix='velk-quiet-')
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.kill()
            p.wait()
        self.x.close()

    def run_form(self, env=None):
        app = App(self.x, env=env)
        try:
            app.wait_window()
            for a in ANSWERS:
                app.type(a)
                app.keys('Return')
            self.assertTrue(wait_for(lambda: app.title() == 'Press any key to save VELK.APP'))
            app.keys('space')
            self.assertTrue(wait_for(lambda: os.path.isfile(os.path.join(app.dir, 'VELK.APP'))))
            app.keys('space')
            status = app.end()
            out, err = app.said()
            return status, app.file(), out, err.replace(os.path.realpath(app.dir).encode(), b'DIR')
        finally:
            app.close()

    want = (0, expected_file(), b'', b'Saved DIR/VELK.APP\n')

    def test_no_session_bus(self):
        env = {'DBUS_SESSION_BUS_ADDRESS': 'unix:path=' + os.path.join(self.dir, 'none')}
        self.assertEqual(self.run_form(env), self.want)

    def test_a_launcher_that_never_answers(self):
        self.procs.append(stand_in('mute-launcher'))
        self.assertEqual(self.run_form(), self.want)

    def test_an_accessibility_bus_that_never_answers(self):
        mute = os.path.join(self.dir, 'mute')
        s = silent_socket(mute)
        try:
            self.procs.append(stand_in('launcher', 'unix:path=' + mute))
            self.assertEqual(self.run_form(), self.want)
        finally:
            s.close()

    def registry_asked(self, session=None, env=None):
        """A form filled with an accessibility bus of its own, where the
        stand-in is the registry, its launcher on the session bus given; what
        the registry was asked."""
        bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address'], stdout=subprocess.PIPE,
                               text=True)
        self.procs.append(bus)
        address = bus.stdout.readline().strip()
        log = os.path.join(self.dir, 'registry')
        self.procs.append(stand_in('registry', log, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)))
        self.procs.append(stand_in('launcher', address, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=session)
                                   if session else None))
        self.assertEqual(self.run_form(env), self.want)
        with open(log) as f:
            return f.read().split()

    def test_a_registry_that_never_answers_a_key(self):
        # It was asked: the program joined it and handed it keys.
        said = self.registry_asked()
        self.assertEqual(said[0], 'embed')
        self.assertIn('key', said)

    def test_a_session_bus_found_in_the_runtime_folder(self):
        # No address in the environment: the session bus is the runtime
        # folder's socket, and the program finds the reader through it.
        runtime = os.path.join(self.dir, 'runtime')
        os.mkdir(runtime, 0o700)
        session = 'unix:path=' + os.path.join(runtime, 'bus')
        bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address', '--address=' + session],
                               stdout=subprocess.PIPE, text=True)
        self.procs.append(bus)
        bus.stdout.readline()
        said = self.registry_asked(session, {'DBUS_SESSION_BUS_ADDRESS': None, 'XDG_RUNTIME_DIR': runtime})
        self.assertEqual(said[0], 'embed')

    def test_an_address_that_is_no_local_socket(self):
        # sd-bus would start the program the address names.
        flag = os.path.join(self.dir, 'started')
        self.procs.append(stand_in('launcher', 'unixexec:path=/bin/touch,argv1=' + flag))
        self.assertEqual(self.run_form(), self.want)
        self.assertFalse(os.path.exists(flag))


if __name__ == '__main__':
    unittest.main(verbosity=2)
