// The page's server: loopback on IPv4 and IPv6 unless given an address, and
// the headers a static app carries, on the page and on its worker, decided
// by the file served; rough clients (malformed, huge, slow or silent
// requests) answered or closed without shutting anyone else out, and
// nothing served from outside the site.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const serve = fileURLToPath(new URL('../../scripts/web-serve.sh', import.meta.url));

// Starts web-serve.sh with these arguments, on site, with at most files
// open if given; resolves with its port once it says it serves.
function start(args, site = process.env.VELK_SITE, files = 0) {
  const command = [serve, ...args, '0', site];
  const proc = files
    ? spawn('bash', ['-c', `ulimit -n ${files} && exec bash "$@"`, 'bash', ...command], { stdio: ['ignore', 'pipe', 'pipe'] })
    : spawn('bash', command, { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = new Promise((resolve, reject) => {
    let seen = '';
    proc.stdout.on('data', d => {
      seen += d;
      const m = /:(\d+)\/\s*$/.exec(seen);
      if (m)
        resolve(m[1]);
    });
    proc.on('exit', code => reject(new Error(`web-serve.sh ended with ${code}: ${seen}`)));
  });
  return { port, pid: proc.pid, stop: () => proc.kill() };
}

// The status of a page asked for on one address, or the failure's code.
async function ask(host, port, path = '/') {
  try {
    const r = await fetch(`http://${host}:${port}${path}`);
    await r.arrayBuffer();
    return r.status;
  } catch (e) {
    return e.cause?.code ?? String(e);
  }
}

// Whether this machine has an IPv6 loopback at all (some containers have none).
const v6 = await new Promise(resolve => {
  const probe = createServer().once('error', () => resolve(false));
  probe.listen(0, '::1', () => probe.close(() => resolve(true)));
});

test('the server answers on both loopbacks by default, on the one address it is given otherwise', async t => {
  const rows = [
    { args: [], v4: 200, v6: 200 },
    { args: ['--host', '127.0.0.1'], v4: 200, v6: 'ECONNREFUSED' },
    { args: ['--host', '::1'], v4: 'ECONNREFUSED', v6: 200, needs6: true },
  ];
  for (const row of rows) {
    await t.test(row.args.join(' ') || 'no address', { skip: row.needs6 && !v6 && 'no IPv6 loopback here' }, async () => {
      const server = start(row.args);
      try {
        const port = await server.port;
        const got = [await ask('127.0.0.1', port), v6 ? await ask('[::1]', port) : 'no IPv6'];
        assert.deepEqual(got, [row.v4, v6 ? row.v6 : 'no IPv6']);
      } finally {
        server.stop();
      }
    });
  }
});

test('the page and its worker carry the site\'s policy; every file says its type is meant', async () => {
  const server = start([]);
  try {
    const port = await server.port;
    // Escaped names are the same files, and carry the same headers.
    const documents = ['/', '/sw.js', '/index.html', '/index%2ehtml', '/%69ndex.html', '/sw%2ejs'];
    for (const path of [...documents, '/manifest.webmanifest', '/icon-192.png', '/manifest%2ewebmanifest']) {
      const r = await fetch(`http://127.0.0.1:${port}${path}`);
      await r.arrayBuffer();
      assert.equal(r.status, 200, path);
      const h = r.headers;
      assert.equal(h.get('x-content-type-options'), 'nosniff', path);
      const document = documents.includes(path);
      assert.equal(/script-src 'self' 'wasm-unsafe-eval';/.test(h.get('content-security-policy') ?? ''), document, path);
      assert.equal(/frame-ancestors 'none'/.test(h.get('content-security-policy') ?? ''), document, path);
      assert.equal(h.get('x-frame-options'), document ? 'DENY' : null, path);
      assert.equal(h.get('referrer-policy'), document ? 'no-referrer' : null, path);
    }
    assert.equal((await fetch(`http://127.0.0.1:${port}/manifest.webmanifest`)).headers.get('content-type'), 'application/manifest+json');
  } finally {
    server.stop();
  }
});

// What a raw connection gets back: the status line, or '' if it is closed
// with none; 'still open' if it is neither within 10 s.
function raw(port, bytes, { end = true } = {}) {
  return new Promise(resolve => {
    const socket = connect(port, '127.0.0.1');
    let got = '';
    const timer = setTimeout(() => { resolve('still open'); socket.destroy(); }, 10000);
    socket.on('data', d => { got += d.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', () => { clearTimeout(timer); resolve(got.split('\r\n')[0]); });
    socket.write(bytes);
    if (end)
      socket.end();
  });
}

test('malformed, huge and unfinished requests are answered, not dropped', async t => {
  const server = start([]);
  try {
    const port = await server.port;
    const rows = [
      { name: 'garbage', bytes: 'GARBAGE\r\n\r\n', status: 'HTTP/1.0 400 Bad Request' },
      { name: 'a TLS hello', bytes: Buffer.from([0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x0d, 0x0a, 0x0d, 0x0a]), status: 'HTTP/1.0 400 Bad Request' },
      { name: 'a control code in the path', bytes: 'GET /\x01 HTTP/1.1\r\n\r\n', status: 'HTTP/1.0 400 Bad Request' },
      { name: 'a 70 KB path', bytes: `GET /${'a'.repeat(70000)} HTTP/1.1\r\nHost: x\r\n\r\n`, status: 'HTTP/1.0 414 URI Too Long' },
      { name: 'a 9 KB header', bytes: `GET / HTTP/1.1\r\nX: ${'a'.repeat(9000)}\r\n\r\n`, status: 'HTTP/1.0 431 Request Header Fields Too Large' },
      { name: 'another method', bytes: 'DELETE / HTTP/1.1\r\n\r\n', status: 'HTTP/1.0 501 Not Implemented' },
      // Sent only in part and never finished: closed once its time is up.
      { name: 'half a request', bytes: 'GET / HTTP/1.1\r\nHost: x\r\n', end: false, status: 'HTTP/1.0 408 Request Timeout' },
    ];
    for (const row of rows)
      await t.test(row.name, async () => assert.equal(await raw(port, row.bytes, row), row.status));
  } finally {
    server.stop();
  }
});

// The sockets a process holds (bash execs the server: same pid).
function sockets(pid) {
  try {
    return readdirSync(`/proc/${pid}/fd`).filter(fd => {
      try { return readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('socket:'); } catch { return false; }
    }).length;
  } catch {
    return 0;
  }
}

test('a crowd of slow clients does not shut a normal request out', async () => {
  // More slow clients than the server may open files, as a thousand would
  // be for one with the usual limit.
  const files = 64, crowd = 120;
  const server = start([], process.env.VELK_SITE, files);
  const slow = [];
  try {
    const port = await server.port;
    const listening = sockets(server.pid);
    let closed = 0;
    for (let i = 0; i < crowd; i++) {
      const socket = connect(port, '127.0.0.1');
      socket.on('error', () => {});
      socket.once('close', () => closed++);
      socket.write('GET / HTTP/1.1\r\nHost: slow\r\n');
      slow.push(socket);
    }
    // Until the server has taken every one (holding it, or closed) or has
    // run out of files.
    const deadline = Date.now() + 20000;
    while (Date.now() < deadline) {
      if (sockets(server.pid) - listening + closed >= crowd || readdirSync(`/proc/${server.pid}/fd`).length >= files - 1)
        break;
      await new Promise(resolve => setTimeout(resolve, 50));
    }
    const r = await fetch(`http://127.0.0.1:${port}/`, { signal: AbortSignal.timeout(3000) });
    await r.arrayBuffer();
    assert.equal(r.status, 200);
  } finally {
    slow.forEach(s => s.destroy());
    server.stop();
  }
});

test('nothing outside the site is served: no link out of it, no folder listing', async t => {
  const dir = mkdtempSync(join(tmpdir(), 'velk-serve-'));
  const site = join(dir, 'site');
  mkdirSync(join(site, 'folder'), { recursive: true });
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>x</title>');
  writeFileSync(join(dir, 'secret.txt'), 'secret');
  symlinkSync(join(dir, 'secret.txt'), join(site, 'out.txt'));
  symlinkSync(dir, join(site, 'up'));
  symlinkSync('index.html', join(site, 'again.html'));
  const server = start([], site);
  try {
    const port = await server.port;
    const rows = [
      { path: '/out.txt', status: 404 },
      { path: '/up/secret.txt', status: 404 },
      { path: '/folder/', status: 404 },
      { path: '/%2e%2e/secret.txt', status: 404 },
      // A link that stays inside is its file, with that file's headers.
      { path: '/again.html', status: 200, framing: 'DENY' },
    ];
    for (const row of rows)
      await t.test(row.path, async () => {
        const r = await fetch(`http://127.0.0.1:${port}${row.path}`);
        const body = await r.text();
        assert.equal(r.status, row.status);
        assert.doesNotMatch(body, /secret|Directory listing/);
        if (row.framing)
          assert.equal(r.headers.get('x-frame-options'), row.framing);
      });
  } finally {
    server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
