# What the screen reader tests share: an X server with a window manager, the
# session's accessibility turned on as a screen reader turns it on, the
# program in a scratch folder, keys through xdotool, and the program's
# AT-SPI2 tree read with pyatspi. Run inside dbus-run-session.
import fcntl
import os
import shutil
import signal
import subprocess
import tempfile
import time

VELK_APP = os.environ.get('VELK_APP', '')


def wait_for(what, seconds=20, every=0.05):
    """Polls what() until it gives something true; returns it, or None."""
    end = time.monotonic() + seconds
    while True:
        got = what()
        if got or time.monotonic() > end:
            return got
        time.sleep(every)


class X:
    """Xvfb on a display it picks itself. No window manager: the server's
    focus follows its pointer, which rests in the middle of the screen, where
    the window opens, so that xdotool's keys reach it."""

    def __init__(self, screen='1024x768x24', window_manager=False):
        r, w = os.pipe()
        self.server = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', screen, '-nolisten', 'tcp'],
                                       pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ':' + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop('WAYLAND_DISPLAY', None)
        self.wm = None
        if window_manager:
            # openbox, which gives the focus to the window it activates.
            self.wm = subprocess.Popen(['openbox', '--sm-disable'], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            assert wait_for(lambda: '_NET_ACTIVE_WINDOW' in self.run('xprop', '-root', '_NET_SUPPORTED').stdout)

    def run(self, *argv):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)

    def close(self):
        for p in (self.wm, self.server):
            if p:
                p.kill()
                p.wait()


class Weston:
    """A Wayland compositor in a window on the X server, which hands it the
    server's keys (xdotool's too)."""

    def __init__(self, x):
        self.dir = tempfile.mkdtemp(prefix='velk-weston-')
        os.chmod(self.dir, 0o700)
        self.socket = 'velk-%d' % os.getpid()
        env = dict(x.env, XDG_RUNTIME_DIR=self.dir, HOME=self.dir)
        self.proc = subprocess.Popen(['weston', '--backend=x11-backend.so', '--socket=' + self.socket,
                                      '--width=1024', '--height=768', '--no-config'], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = {'DISPLAY': '', 'XDG_RUNTIME_DIR': self.dir, 'WAYLAND_DISPLAY': self.socket}
        ready = wait_for(lambda: self.proc.poll() is not None or subprocess.run(
            ['weston-info'], env=dict(os.environ, **self.env), capture_output=True).returncode == 0)
        assert ready and self.proc.poll() is None, 'weston did not start'

    def close(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def accessibility(on=True):
    """What a screen reader does at its start: the session's accessibility on."""
    subprocess.run(['gdbus', 'call', '--session', '-d', 'org.a11y.Bus', '-o', '/org/a11y/bus', '-m',
                    'org.freedesktop.DBus.Properties.Set', 'org.a11y.Status', 'IsEnabled',
                    '<true>' if on else '<false>'], check=True, capture_output=True, timeout=30)


class OrcaReading:
    """Orca on the X server, its speech sent through speech-dispatcher's
    generic module into a file, a line an utterance; Orca's and
    speech-dispatcher's settings in a folder of their own, which x's
    environment points at from now on."""

    def __init__(self, x):
        # Orca leaves at once where any other Orca of the user runs, in any
        # session: one at a time on the machine.
        self.lock = open(os.path.join(tempfile.gettempdir(), 'velk-orca.lock'), 'w')
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.home = home = tempfile.mkdtemp(prefix='velk-orca-')
        self.spoken = os.path.join(home, 'spoken')
        open(self.spoken, 'w').close()
        conf = os.path.join(home, '.config', 'speech-dispatcher')
        os.makedirs(os.path.join(conf, 'modules'))
        runtime = os.path.join(home, 'run')
        os.mkdir(runtime, 0o700)
        # No sound device: libao's null driver.
        with open(os.path.join(home, '.libao'), 'w') as f:
            f.write('default_driver=null\n')
        with open(os.path.join(conf, 'speechd.conf'), 'w') as f:
            f.write('AudioOutputMethod "libao"\nAddModule "file" "sd_generic" "file.conf"\nDefaultModule file\n')
        with open(os.path.join(conf, 'modules', 'file.conf'), 'w') as f:
            # The module quotes the text for single quotes.
            f.write('GenericExecuteSynth "printf \'%%s\\\\n\' \'$DATA\' >> %s"\nAddVoice "en" "MALE1" "x"\n'
                    % self.spoken)
        x.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), XDG_RUNTIME_DIR=runtime)
        accessibility(True)
        self.proc = subprocess.Popen(['orca', '--user-prefs', os.path.join(home, 'prefs')], env=x.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: 'Screen reader on.' in self.said(), 30), 'Orca did not start'

    def said(self):
        with open(self.spoken) as f:
            return [line.strip() for line in f]

    def close(self):
        # Orca ignores SIGTERM for long; speech-dispatcher stays a while after it.
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        pidfile = os.path.join(self.home, 'run', 'speech-dispatcher', 'pid', 'speech-dispatcher.pid')
        if os.path.exists(pidfile):
            with open(pidfile) as f:
                try:
                    os.kill(int(f.read().strip()), signal.SIGKILL)
                except (ValueError, ProcessLookupError):
                    pass
        shutil.rmtree(self.home, ignore_errors=True)
        self.lock.close()


class App:
    """The program in a scratch folder of its own; stdout and stderr to files,
    so that nobody reads them and the window shows failures and the save."""

    def __init__(self, x, env=None, file_is_dir=False):
        self.x = x
        self.dir = tempfile.mkdtemp(prefix='velk-atspi-')
        if file_is_dir:
            os.mkdir(os.path.join(self.dir, 'VELK.APP'))
        self.out = open(os.path.join(self.dir, 'out'), 'w+b')
        self.err = open(os.path.join(self.dir, 'err'), 'w+b')
        e = dict(x.env, XDG_DATA_HOME=os.path.join(self.dir, 'data'))
        e.update(env or {})
        e = {k: v for k, v in e.items() if v is not None}  # None: unset
        self.proc = subprocess.Popen([VELK_APP], cwd=self.dir, env=e, stdin=subprocess.DEVNULL,
                                     stdout=self.out, stderr=self.err)
        self.window = None

    def wait_window(self):
        """The window mapped: keys reach it from then on."""
        def found():
            r = self.x.run('xdotool', 'search', '--onlyvisible', '--classname', 'org.velk.AppGenerator')
            return r.stdout.split()[-1] if r.returncode == 0 and r.stdout.split() else None
        self.window = wait_for(found)
        assert self.window, 'no window'
        return self.window

    def own_window(self):
        """The window of this process, among several."""
        r = self.x.run('xdotool', 'search', '--onlyvisible', '--pid', str(self.proc.pid))
        return r.stdout.split()[-1] if r.returncode == 0 and r.stdout.split() else None

    def keys(self, *names):
        assert self.x.run('xdotool', 'key', '--delay', '40', *names).returncode == 0

    def type(self, text):
        assert self.x.run('xdotool', 'type', '--delay', '40', text).returncode == 0

    def title(self):
        return self.x.run('xdotool', 'getwindowname', self.window).stdout.strip()

    def end(self, seconds=20):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def said(self):
        self.out.seek(0)
        self.err.seek(0)
        return self.out.read(), self.err.read()

    def file(self):
        p = os.path.join(self.dir, 'VELK.APP')
        if not os.path.isfile(p):
            return None
        with open(p, 'rb') as f:
            return f.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()
        self.err.close()
        shutil.rmtree(self.dir, ignore_errors=True)


# --- the tree ----------------------------------------------------------------

def tree_app(name='velk_app', seconds=20):
    import pyatspi

    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == name:
                    return a
            except Exception:
                pass
        return None
    return wait_for(find, seconds)


def walk(o):
    yield o
    for i in range(o.childCount):
        c = o.getChildAtIndex(i)
        if c is not None:
            yield from walk(c)


def focused(app):
    """The object holding the focus: role, name, text and caret, or None."""
    import pyatspi
    try:
        for o in walk(app):
            if o.getState().contains(pyatspi.STATE_FOCUSED):
                try:
                    t = o.queryText()
                    return o.getRoleName(), o.name, t.getText(0, -1), t.caretOffset
                except NotImplementedError:
                    return o.getRoleName(), o.name, None, None
    except Exception:
        return None
    return None


def a11y_bus():
    import dbus
    session = dbus.SessionBus()
    address = session.call_blocking('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', '', [])
    return str(address), dbus.bus.BusConnection(str(address))


def bus_name_of(bus, pid):
    daemon = bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus')
    for name in daemon.ListNames(dbus_interface='org.freedesktop.DBus'):
        if name.startswith(':') and daemon.GetConnectionUnixProcessID(name, dbus_interface='org.freedesktop.DBus') == pid:
            return str(name)
    return None


class Signals:
    """The events a program sends on the accessibility bus, as dbus-monitor
    sees them: (interface, member, minor) each."""

    def __init__(self, pid):
        address, bus = a11y_bus()
        name = bus_name_of(bus, pid)
        self.out = tempfile.TemporaryFile(mode='w+')
        self.proc = subprocess.Popen(['dbus-monitor', '--address', address, '--profile',
                                      "type='signal',sender='%s'" % name], stdout=self.out,
                                     stderr=subprocess.DEVNULL)
        # It says so once it watches.
        assert wait_for(lambda: self.lines()), 'dbus-monitor did not start'

    def lines(self):
        self.out.seek(0)
        return self.out.read().splitlines()

    def events(self):
        # --profile: type timestamp serial sender destination path interface member
        return [tuple(f[6:8]) for f in (line.split('\t') for line in self.lines())
                if f[0] == 'sig' and len(f) >= 8 and f[6].startswith('org.a11y.atspi.Event.')]

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.out.close()


def cache_items(pid):
    """The program's whole tree as Cache.GetItems hands it over in one answer:
    (path, parent's path, index, children, interfaces, name, role, states)."""
    _, bus = a11y_bus()
    name = bus_name_of(bus, pid)
    if name is None:
        return None
    items = bus.call_blocking(name, '/org/a11y/atspi/cache', 'org.a11y.atspi.Cache', 'GetItems', '', [])
    return [(str(i[0][1]), str(i[2][1]), int(i[3]), int(i[4]), [str(s) for s in i[5]], str(i[6]), int(i[7]),
             [int(s) for s in i[9]]) for i in items]


def frame(app):
    try:
        f = app.getChildAtIndex(0)
        return f.getRoleName(), f.name
    except Exception:
        return None
