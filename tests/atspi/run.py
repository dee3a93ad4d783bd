# Runs one of these tests in a session of its own: a new session bus
# (dbus-run-session), and a runtime folder of its own, where the session's
# accessibility bus puts its socket (at-spi2-core would otherwise share one
# under ~/.cache with every other session of the user).
import os
import shutil
import subprocess
import sys
import tempfile

runtime = tempfile.mkdtemp(prefix='velk-session-')
try:
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    here = os.path.dirname(os.path.abspath(__file__))
    sys.exit(subprocess.run(['dbus-run-session', '--', sys.executable, '-W', 'ignore',
                             os.path.join(here, sys.argv[1])] + sys.argv[2:], env=env).returncode)
finally:
    shutil.rmtree(runtime, ignore_errors=True)
