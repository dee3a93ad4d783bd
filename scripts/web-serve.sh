#!/usr/bin/env bash
# Serves the built web page (build it first with scripts/web-build.sh) on
# loopback, IPv4 and IPv6, port 8000 unless told (0 takes a free one), or on
# the one address given: --host 0.0.0.0 or --host :: lets a phone on the same
# network try it. A file goes out as its gzip copy beside it to browsers that
# take gzip. The hashed files may be kept for good; the page, its service
# worker and its manifest are asked for again each time. Every answer carries
# the headers a static app should, decided by the file served: scripts and
# WebAssembly from this site only, no type sniffing, no referrer, no
# framing. Only files inside the site are served (no link out of it, no
# folder listing); a request must arrive whole within a few seconds, and a
# bounded number of connections is open at once, the slowest waiting one
# closed to make room.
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
import asyncio
import collections
import email.utils
import mimetypes
import os
import re
import resource
import socket
import sys
import time
import urllib.parse

site, port, host = sys.argv[1], int(sys.argv[2]), sys.argv[3]
root = os.path.realpath(site)

# The request line and its headers must all come within TIMEOUT seconds,
# and each piece of an answer be taken within it.
TIMEOUT = 5
LINE_MAX = 8192
HEADERS_MAX = 100
# Connections open at once, well inside the files this process may open:
# each may have a file open beside its socket, and a burst of up to BACKLOG
# accepts comes before any is looked at.
FILES = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
BACKLOG = max(4, min(128, FILES // 4))
LIMIT = max(4, min(512, (FILES - 32 - BACKLOG) // 2))
CHUNK = 65536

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
TYPES = {'.wasm': 'application/wasm', '.js': 'text/javascript', '.html': 'text/html; charset=utf-8',
         '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.json': 'application/json'}
REASONS = {200: 'OK', 301: 'Moved Permanently', 304: 'Not Modified', 400: 'Bad Request', 404: 'Not Found',
           408: 'Request Timeout', 414: 'URI Too Long', 431: 'Request Header Fields Too Large',
           501: 'Not Implemented', 503: 'Service Unavailable'}


class Refused(Exception):
    def __init__(self, status):
        self.status = status


def takes_gzip(header):
    for part in header.split(','):
        name, _, params = part.strip().partition(';')
        if name.strip().lower() in ('gzip', '*'):
            q = re.search(r'q\s*=\s*([0-9.]+)', params)
            try:
                return not q or float(q.group(1)) > 0
            except ValueError:
                return False
    return False


def inside(path):
    return path == root or path.startswith(root + os.sep)


def served_file(target):
    """The file a request's path names, by its real path inside the site, or
    ('redirect', location) for a folder named without its slash."""
    raw = target.split('?', 1)[0].split('#', 1)[0]
    if not raw.startswith('/'):
        raise Refused(400)
    try:
        path = urllib.parse.unquote(raw, errors='strict')
    except UnicodeDecodeError:
        raise Refused(400)
    if '\0' in path:
        raise Refused(400)
    parts = [p for p in path.split('/') if p not in ('', '.')]
    if '..' in parts:
        raise Refused(404)
    real = os.path.realpath(os.path.join(root, *parts))
    if not inside(real):
        raise Refused(404)
    if os.path.isdir(real):
        if not path.endswith('/'):
            return None, raw + '/'
        real = os.path.realpath(os.path.join(real, 'index.html'))
        if not inside(real):
            raise Refused(404)
    if not os.path.isfile(real):
        raise Refused(404)
    return real, None


def headers_for(real):
    """The headers the file served carries, by its own name."""
    name = os.path.basename(real)
    hashed = re.search(r'\.[0-9a-f]{16}\.(js|wasm)$', name)
    document = name.endswith('.html') or os.path.relpath(real, root) == 'sw.js'
    h = {'Cache-Control': 'public, max-age=31536000, immutable' if hashed else 'no-cache',
         'Vary': 'Accept-Encoding', **HEADERS}
    if document:
        h.update(DOCUMENT_HEADERS)
    return h


def content_type(real):
    ext = os.path.splitext(real)[1].lower()
    return TYPES.get(ext) or mimetypes.guess_type(real)[0] or 'application/octet-stream'


def printable(text):
    return ''.join(c if ' ' <= c <= '~' else '\\x%02x' % ord(c) for c in text[:200])


class Connections:
    """The open connections; those still waiting for their request in the
    order they came, the oldest first to go when there is no room."""

    def __init__(self):
        self.open = 0
        self.waiting = collections.OrderedDict()

    def came(self, task):
        self.open += 1
        self.waiting[task] = None
        if self.open > LIMIT:
            for oldest in self.waiting:
                if oldest is not task:
                    oldest.cancel()
                    del self.waiting[oldest]
                    return True
            return False
        return True

    def asked(self, task):
        self.waiting.pop(task, None)

    def gone(self, task):
        self.waiting.pop(task, None)
        self.open -= 1


connections = Connections()


async def line_of(reader, too_long):
    """One line, or Refused(too_long) past LINE_MAX; Refused(0), nothing to
    answer, when the client has gone."""
    try:
        return await reader.readuntil(b'\n')
    except asyncio.LimitOverrunError:
        raise Refused(too_long)
    except asyncio.IncompleteReadError:
        raise Refused(0)


async def read_request(reader):
    line = await line_of(reader, 414)
    fields = {}
    for _ in range(HEADERS_MAX + 1):
        h = await line_of(reader, 431)
        if h in (b'\r\n', b'\n'):
            return line, fields
        name, colon, value = h.decode('latin-1').partition(':')
        if not colon or not re.fullmatch(r"[!#$%&'*+.^_`|~0-9A-Za-z-]+", name):
            raise Refused(400)
        fields[name.lower()] = value.strip()
    raise Refused(431)


def answer_head(status, headers):
    lines = [f'HTTP/1.0 {status} {REASONS[status]}', 'Server: web-serve',
             'Date: ' + email.utils.formatdate(usegmt=True), 'Connection: close']
    lines += [f'{k}: {v}' for k, v in headers.items()]
    return ('\r\n'.join(lines) + '\r\n\r\n').encode('latin-1')


def refusal(status, more={}):
    body = f'{status} {REASONS[status]}\n'.encode()
    h = {'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': str(len(body)), 'Cache-Control': 'no-cache',
         **more, **HEADERS, **DOCUMENT_HEADERS}
    return answer_head(status, h) + body


def respond(line, fields):
    """The answer's status, its head, and the file whose bytes follow (or None)."""
    parts = line.decode('latin-1').rstrip('\r\n').split(' ')
    if len(parts) != 3 or not re.fullmatch(r'HTTP/1\.\d', parts[2]) or not re.fullmatch(r'[A-Z]+', parts[0]):
        raise Refused(400)
    method, target = parts[0], parts[1]
    if re.search(r'[\x00-\x20\x7f-\xff]', target):
        raise Refused(400)
    if method not in ('GET', 'HEAD'):
        raise Refused(501)
    real, moved = served_file(target)
    if moved:
        return 301, refusal(301, {'Location': moved}), None
    h = headers_for(real)
    modified = int(os.stat(real).st_mtime)
    since = fields.get('if-modified-since')
    if since and 'if-none-match' not in fields:
        try:
            if modified <= email.utils.parsedate_to_datetime(since).timestamp():
                return 304, answer_head(304, h), None
        except (TypeError, ValueError, IndexError, OverflowError):
            pass
    sent = real
    gz = real + '.gz'
    if takes_gzip(fields.get('accept-encoding', '')) and os.path.isfile(gz) and inside(os.path.realpath(gz)):
        sent = gz
        h['Content-Encoding'] = 'gzip'
    f = open(sent, 'rb')
    h = {'Content-Type': content_type(real), 'Content-Length': str(os.fstat(f.fileno()).st_size),
         'Last-Modified': email.utils.formatdate(modified, usegmt=True), **h}
    if method == 'HEAD':
        f.close()
        f = None
    return 200, answer_head(200, h), f


async def send(writer, data):
    writer.write(data)
    await asyncio.wait_for(writer.drain(), TIMEOUT)


async def refuse(reader, writer, status):
    """Says no, then reads what the client still sends for a moment, so that
    closing on unread bytes does not reset the answer away."""
    await send(writer, refusal(status))
    writer.write_eof()
    try:
        async with asyncio.timeout(1):
            while await reader.read(CHUNK):
                pass
    except (OSError, TimeoutError):
        pass


async def serve(reader, writer):
    task = asyncio.current_task()
    peer = (writer.get_extra_info('peername') or ('?',))[0]
    status, line, f = 0, b'', None
    try:
        if not connections.came(task):
            status = 503
            await send(writer, refusal(503))
            return
        try:
            async with asyncio.timeout(TIMEOUT):
                line, fields = await read_request(reader)
            connections.asked(task)
            status, head, f = respond(line, fields)
        except TimeoutError:
            raise Refused(408)
        await send(writer, head)
        while f and (chunk := f.read(CHUNK)):
            await send(writer, chunk)
    except Refused as r:
        status = r.status
        if status:
            try:
                await refuse(reader, writer, status)
            except (OSError, TimeoutError):
                pass
    except (OSError, TimeoutError, asyncio.CancelledError):
        status = 0
    finally:
        if f:
            f.close()
        connections.gone(task)
        if status:
            # What is still buffered goes out first, unless the client stops taking it.
            writer.close()
            try:
                await asyncio.wait_for(writer.wait_closed(), TIMEOUT)
            except (OSError, TimeoutError, asyncio.CancelledError):
                pass
        writer.transport.abort()
        if status:
            said = printable(line.decode('latin-1').strip())
            print(f'{peer} - - [{time.strftime("%d/%b/%Y %H:%M:%S")}] "{said}" {status}', file=sys.stderr, flush=True)


def listening(addr, port):
    family = socket.AF_INET6 if ':' in addr else socket.AF_INET
    s = socket.socket(family, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        # An IPv6 address of its own, not also IPv4's: that is the other socket's.
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0 if addr == '::' else 1)
    try:
        s.bind((addr, port))
    except OSError:
        s.close()
        raise
    return s


def url(addr, port):
    return f"http://{'[' + addr + ']' if ':' in addr else addr}:{port}/"


async def main():
    if host:
        socks = [listening(host, port)]
    else:
        # Loopback both ways on one port; a free port is taken on IPv4 first.
        socks = [listening('127.0.0.1', port)]
        try:
            socks.append(listening('::1', socks[0].getsockname()[1]))
        except OSError as e:
            print(f'no IPv6 loopback on port {socks[0].getsockname()[1]}: {e.strerror}', file=sys.stderr, flush=True)
    servers = [await asyncio.start_server(serve, sock=s, limit=LINE_MAX, backlog=BACKLOG) for s in socks]
    port_ = socks[0].getsockname()[1]
    print(f'Serving {site} on ' + ' and '.join(url(s.getsockname()[0], port_) for s in socks), flush=True)
    await asyncio.gather(*(s.serve_forever() for s in servers))


try:
    asyncio.run(main())
except KeyboardInterrupt:
    pass
PY
