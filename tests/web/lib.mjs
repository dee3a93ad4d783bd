// What the page's tests share: the page served on a free localhost port, the
// system's Chromium driven by Playwright, the headless program as reference,
// and the screen read back as VGA colour indices.
import { spawn, spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

export const W = 640, H = 480;

function need(name) {
  const v = process.env[name];
  if (!v)
    throw new Error(`${name} is not set (run the tests through ctest or tests/web/run.sh)`);
  return v;
}

// The default VGA palette, as the screen shows it.
export const VGA = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xAA], [0x00, 0xAA, 0x00], [0x00, 0xAA, 0xAA],
  [0xAA, 0x00, 0x00], [0xAA, 0x00, 0xAA], [0xAA, 0x55, 0x00], [0xAA, 0xAA, 0xAA],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xFF], [0x55, 0xFF, 0x55], [0x55, 0xFF, 0xFF],
  [0xFF, 0x55, 0x55], [0xFF, 0x55, 0xFF], [0xFF, 0xFF, 0x55], [0xFF, 0xFF, 0xFF],
];

// Chromium as the user has it: a setting, or the first one on PATH.
export function findChromium() {
  if (process.env.CHROMIUM)
    return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      try {
        accessSync(p, constants.X_OK);
        return p;
      } catch { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// The README's server for the built page (gzip copies included), or for
// another site, on a free port.
export async function startServer(site = need('VELK_SITE')) {
  const serve = fileURLToPath(new URL('../../scripts/web-serve.sh', import.meta.url));
  const proc = spawn('bash', [serve, '0', site], { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    proc.stdout.on('data', d => {
      seen += d;
      const m = /127\.0\.0\.1:(\d+)\//.exec(seen);
      if (m)
        resolve(m[1]);
    });
    proc.on('exit', code => reject(new Error(`web-serve.sh ended with ${code}`)));
  });
  proc.stdout.resume();
  return { url: `http://127.0.0.1:${port}/`, stop: () => proc.kill() };
}

export async function startBrowser() {
  // Playwright adds --no-sandbox itself; these keep Chromium off the network.
  return chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// Opens the page and waits until the program animates the banner. Errors on
// the page fail the test that looks at page.errors.
// The server and browser one test file shares, started before its tests and
// stopped after them; read .server and .browser inside a test.
export function sharedSession() {
  const session = {};
  before(async () => {
    session.server = await startServer();
    session.browser = await startBrowser();
  });
  after(async () => {
    await session.browser?.close();
    session.server?.stop();
  });
  return session;
}

// The file is handed over as a download unless `picker` stands in for the
// browser's save dialog.
export async function openPage(browser, url, { beforeRun, viewport, scale = 1, permissions = [], picker = null, touch = false } = {}) {
  const context = await browser.newContext({
    acceptDownloads: true, deviceScaleFactor: scale, permissions, hasTouch: touch, ...(viewport ? { viewport } : {}),
  });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', e => page.errors.push(e.message));
  await page.addInitScript(picker || (() => { delete window.showSaveFilePicker; }));
  if (beforeRun)
    await page.addInitScript(beforeRun);
  await page.goto(url);
  await running(page);
  return page;
}

// Waits until the program runs its banner. The loader defines the module's
// exports before the module is there; called then, they throw.
export async function running(page) {
  await page.waitForFunction(() => window.Module && Module.calledRun && Module._velk_web_passes() > 0);
}

// The canvas and the pass count at one instant (the program sleeps while the
// page runs this), the pixels turned back into colour indices; at a whole
// scale, where the canvas holds the picture as it is.
export async function snapshot(page) {
  const { passes, b64 } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let bin = '';
    for (let i = 0; i < data.length; i += 0x8000)
      bin += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { passes: Module._velk_web_passes(), b64: btoa(bin) };
  });
  const rgba = Buffer.from(b64, 'base64');
  if (rgba.length !== W * H * 4)
    throw new Error(`canvas holds ${rgba.length / 4} pixels`);
  const lookup = new Map(VGA.map((c, i) => [(c[0] << 16) | (c[1] << 8) | c[2], i]));
  const idx = new Uint8Array(W * H);
  for (let i = 0; i < W * H; i++) {
    const key = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    const v = lookup.get(key);
    if (v === undefined || rgba[4 * i + 3] !== 255)
      throw new Error(`pixel (${i % W}, ${Math.floor(i / W)}) is rgba(${[...rgba.subarray(4 * i, 4 * i + 4)]}), no VGA colour`);
    idx[i] = v;
  }
  return { passes, idx };
}

// "VLKI 640 480", then per row runs "colour*count".
export function readIdx(path) {
  const lines = readFileSync(path, 'latin1').split('\n');
  if (lines[0] !== `VLKI ${W} ${H}`)
    throw new Error(`${path}: not an idx dump`);
  const idx = new Uint8Array(W * H);
  for (let y = 0; y < H; y++) {
    let x = 0;
    for (const run of lines[1 + y].split(' ')) {
      const [c, n] = run.split('*').map(Number);
      idx.fill(c, y * W + x, y * W + x + n);
      x += n;
    }
    if (x !== W)
      throw new Error(`${path}: row ${y} holds ${x} pixels`);
  }
  return idx;
}

// Runs the headless program on a script in a scratch directory; returns its
// status, the application file if it wrote one, and the named dumps.
export function runHeadless(lines, dumps = [], prepare = null) {
  const dir = mkdtempSync(join(tmpdir(), 'velk-web-'));
  try {
    if (prepare)
      prepare(dir);
    const script = join(dir, 'keys.txt');
    writeFileSync(script, lines.map(l => l.replaceAll('%DIR%', dir)).join('\n') + '\n');
    const r = spawnSync(need('VELK_HEADLESS'), [script], { cwd: dir, encoding: 'latin1' });
    let file = null;
    try { file = readFileSync(join(dir, 'VELK.APP')); } catch { /* none written, or not a file */ }
    const frames = Object.fromEntries(dumps.map(d => [d, readIdx(join(dir, d + '.idx'))]));
    return { status: r.status, stdout: r.stdout, stderr: r.stderr, file, frames };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// First differing pixel of two index images in rows y0..y1, or null.
export function firstDifference(a, b, y0 = 0, y1 = H - 1) {
  for (let i = y0 * W; i < (y1 + 1) * W; i++)
    if (a[i] !== b[i])
      return `(${i % W}, ${Math.floor(i / W)}): page ${a[i]}, headless ${b[i]}`;
  return null;
}

// A key step as the page gets it (Playwright) and as the headless script
// says it (BIOS code; the program keeps only the character byte).
export const text = s => ({ kind: 'text', s });
export const press = (key, code) => ({ kind: 'press', key, code });
export const altNumpad = digits => ({ kind: 'alt', digits, code: Number(digits) % 256 });
// A key with Num Lock on, which the browser under test cannot be told to
// turn on: its events dispatched with the lock in their state.
export const numLocked = (key, keyCode, code) => ({ kind: 'numlock', key, keyCode, code });

export async function play(page, steps) {
  for (const st of steps) {
    if (st.kind === 'text') {
      await page.keyboard.type(st.s);
    } else if (st.kind === 'press') {
      await page.keyboard.press(st.key);
    } else if (st.kind === 'numlock') {
      await page.evaluate(([key, code]) => {
        for (const type of ['keydown', 'keyup'])
          (document.activeElement || document.body).dispatchEvent(new KeyboardEvent(type, {
            key, code, modifierNumLock: true, bubbles: true, cancelable: true,
          }));
      }, [st.key, st.keyCode]);
    } else {
      await page.keyboard.down('Alt');
      for (const d of st.digits)
        await page.keyboard.press('Numpad' + d);
      await page.keyboard.up('Alt');
    }
  }
}

export function scriptOf(steps) {
  return steps.flatMap(st => {
    if (st.kind !== 'text')
      return ['key ' + st.code];
    // A script's text line loses its leading spaces.
    const lead = /^ */.exec(st.s)[0].length;
    const rest = st.s.slice(lead);
    return [...Array(lead).fill('key 32'), ...(rest ? ['text ' + rest] : [])];
  });
}

export const ENTER = press('Enter', 13);

// Presses the closing key (or does what `key` does to the page) and
// returns the downloaded application file.
export async function saveWith(page, key) {
  await page.waitForFunction(() => Module._velk_web_waiting_key() === 1);
  const download = page.waitForEvent('download');
  if (typeof key === 'function')
    await key(page);
  else
    await page.keyboard.press(key);
  const stream = await (await download).createReadStream();
  const parts = [];
  for await (const part of stream)
    parts.push(part);
  return Buffer.concat(parts);
}

// The answer as the page shows it (control codes as the screen's pictures),
// once it reads `want`.
export async function answerReads(page, want) {
  await page.waitForFunction(w => {
    const shown = document.getElementById('answer').cloneNode(true);
    shown.querySelectorAll('.unseen').forEach(e => e.remove());
    return shown.textContent === w;
  }, want);
}
