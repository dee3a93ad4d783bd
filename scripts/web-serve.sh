#!/usr/bin/env bash
# Serves the built web page (build it first with scripts/web-build.sh) on
# loopback, IPv4 and IPv6, port 8000 unless told (0 takes a free one), or on
# the one address given: --host 0.0.0.0 or --host :: lets a phone on the same
# network try it. A file goes out as its gzip copy beside it to browsers that
# take gzip. The hashed files may be kept for good; the page, its service
# worker and its manifest are asked for again each time. Every answer carries
# the headers a static app should: scripts and WebAssembly from this site
# only, no type sniffing, no referrer, no framing.
#   web-serve.sh [--host ADDR] [PORT] [SITE]
set -euo pipefail
cd "$(dirname "$0")/.."
host=
if [ "${1:-}" = --host ]; then
  [ $# -ge 2 ] || { echo "usage: web-serve.sh [--host ADDR] [PORT] [SITE]" >&2; exit 2; }
  host=$2
  shift 2
fi
port=${1:-8000}
site=${2:-build-web/site}
[ -f "$site/index.html" ] || { echo "no page in $site: run bash scripts/web-build.sh first" >&2; exit 1; }
exec python3 - "$site" "$port" "$host" <<'PY'
import email.utils
import http.server
import os
import re
import socket
import sys
import threading

site, port, host = sys.argv[1], int(sys.argv[2]), sys.argv[3]

# Every answer is what it says it is; a document (the page, and the worker,
# which has a policy of its own) also what it may load and who may frame it.
HEADERS = {'X-Content-Type-Options': 'nosniff'}
DOCUMENT_HEADERS = {
    'Content-Security-Policy': "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
                               "style-src 'self' 'unsafe-inline'; img-src 'self' blob:; object-src 'none'; "
                               "base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
    'Referrer-Policy': 'no-referrer',
    'X-Frame-Options': 'DENY',
    'Cross-Origin-Opener-Policy': 'same-origin',
}


def takes_gzip(header):
    for part in header.split(','):
        name, _, params = part.strip().partition(';')
        if name.strip().lower() in ('gzip', '*'):
            q = re.search(r'q\s*=\s*([0-9.]+)', params)
            return not q or float(q.group(1)) > 0
    return False


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.html': 'text/html; charset=utf-8',
                      '.webmanifest': 'application/manifest+json', '.png': 'image/png'}

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=site, **kwargs)

    def end_headers(self):
        name = self.path.split('?')[0]
        hashed = re.search(r'\.[0-9a-f]{16}\.(js|wasm)$', name)
        self.send_header('Cache-Control', 'public, max-age=31536000, immutable' if hashed else 'no-cache')
        self.send_header('Vary', 'Accept-Encoding')
        document = name.endswith(('/', '.html', '/sw.js'))
        for header, value in {**HEADERS, **(DOCUMENT_HEADERS if document else {})}.items():
            self.send_header(header, value)
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split('?')[0].endswith('/'):
            path = os.path.join(path, 'index.html')
        gz = path + '.gz'
        if not (os.path.isfile(path) and os.path.isfile(gz) and takes_gzip(self.headers.get('Accept-Encoding', ''))):
            return super().send_head()
        # Asked again for a file it holds, the browser hears it is unchanged.
        modified = int(os.stat(path).st_mtime)
        since = self.headers.get('If-Modified-Since')
        if since and 'If-None-Match' not in self.headers:
            try:
                if modified <= email.utils.parsedate_to_datetime(since).timestamp():
                    self.send_response(304)
                    self.end_headers()
                    return None
            except (TypeError, ValueError):
                pass
        f = open(gz, 'rb')
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(os.fstat(f.fileno()).st_size))
        self.send_header('Last-Modified', self.date_time_string(modified))
        self.end_headers()
        return f


class V6Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6

    def server_bind(self):
        # An IPv6 address of its own, not also IPv4's: that is the other socket's.
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0 if self.server_address[0] == '::' else 1)
        super().server_bind()


def server(addr, port):
    return (V6Server if ':' in addr else http.server.ThreadingHTTPServer)((addr, port), Handler)


def url(addr, port):
    return f"http://{'[' + addr + ']' if ':' in addr else addr}:{port}/"


if host:
    servers = [server(host, port)]
else:
    # Loopback both ways on one port; a free port is taken on IPv4 first.
    servers = [server('127.0.0.1', port)]
    port = servers[0].server_address[1]
    try:
        servers.append(server('::1', port))
    except OSError as e:
        print(f'no IPv6 loopback on port {port}: {e.strerror}', file=sys.stderr, flush=True)
port = servers[0].server_address[1]
print(f'Serving {site} on ' + ' and '.join(url(s.server_address[0], port) for s in servers), flush=True)
for s in servers[1:]:
    threading.Thread(target=s.serve_forever, daemon=True).start()
try:
    servers[0].serve_forever()
except KeyboardInterrupt:
    pass
PY
