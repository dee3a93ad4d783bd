// The page's server: loopback on IPv4 and IPv6 unless given an address, and
// the headers a static app carries, on the page and on its worker.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';

const serve = fileURLToPath(new URL('../../scripts/web-serve.sh', import.meta.url));

// Starts web-serve.sh with these arguments; resolves with its port once it says it serves.
function start(args) {
  const proc = spawn('bash', [serve, ...args, '0', process.env.VELK_SITE], { stdio: ['ignore', 'pipe', 'pipe'] });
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
  return { port, stop: () => proc.kill() };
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
    for (const path of ['/', '/sw.js', '/manifest.webmanifest', '/icon-192.png']) {
      const h = (await fetch(`http://127.0.0.1:${port}${path}`)).headers;
      assert.equal(h.get('x-content-type-options'), 'nosniff', path);
      const document = path === '/' || path === '/sw.js';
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
