# The window measured by bench/window_probe.cpp while Orca reads it, on a
# fresh 1280 x 1024 Xvfb (the picture at 2x), in a session of its own:
#   python3 tests/atspi/run.py $PWD/bench/reader.py PROBE PROGRAM KEYS SECONDS OUT
# Adds the probe's line to OUT (the session's services write to standard
# output too).
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'atspi'))
from session import X, OrcaReading  # noqa: E402

probe, program, keys, seconds, out = sys.argv[1:6]
probe, program = os.path.abspath(probe), os.path.abspath(program)
x = X('1280x1024x24')
orca = OrcaReading(x)
work = tempfile.mkdtemp(prefix='velk-bench-reader-')
try:
    r = subprocess.run([probe, program, keys, seconds, str(x.server.pid)], env=x.env, cwd=work,
                       capture_output=True, text=True)
    with open(out, 'a') as f:
        f.write(r.stdout.strip() + '\n')
finally:
    orca.close()
    x.close()
    shutil.rmtree(work, ignore_errors=True)
