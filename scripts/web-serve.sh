#!/usr/bin/env bash
# Serves the built web page on http://127.0.0.1:${1:-8000}/ (build it first
# with scripts/web-build.sh; port 0 takes a free one). A file goes out as its
# gzip copy beside it to browsers that take gzip. The hashed loader and module
# may be kept for good; the page itself is asked for again each time.
#   web-serve.sh [PORT] [SITE]
set -euo pipefail
cd "$(dirname "$0")/.."
site=${2:-build-web/site}
[ -f "$site/index.html" ] || { echo "no page in $site: run bash scripts/web-build.sh first" >&2; exit 1; }
exec python3 - "$site" "${1:-8000}" <<'PY'
import http.server
import os
import re
import sys

site, port = sys.argv[1], int(sys.argv[2])


def takes_gzip(header):
    for part in header.split(','):
        name, _, params = part.strip().partition(';')
        if name.strip().lower() in ('gzip', '*'):
            q = re.search(r'q\s*=\s*([0-9.]+)', params)
            return not q or float(q.group(1)) > 0
    return False


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.html': 'text/html; charset=utf-8'}

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=site, **kwargs)

    def end_headers(self):
        hashed = re.search(r'\.[0-9a-f]{16}\.(js|wasm)$', self.path.split('?')[0])
        self.send_header('Cache-Control', 'public, max-age=31536000, immutable' if hashed else 'no-cache')
        self.send_header('Vary', 'Accept-Encoding')
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split('?')[0].endswith('/'):
            path = os.path.join(path, 'index.html')
        gz = path + '.gz'
        if not (os.path.isfile(path) and os.path.isfile(gz) and takes_gzip(self.headers.get('Accept-Encoding', ''))):
            return super().send_head()
        f = open(gz, 'rb')
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(os.fstat(f.fileno()).st_size))
        self.end_headers()
        return f


server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
print(f'Serving {site} on http://127.0.0.1:{server.server_address[1]}/', flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
