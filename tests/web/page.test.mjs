// The page around the program: the screen's scaling, and a failed run's
// message shown on the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { join } from 'node:path';
import { sharedSession, openPage, running, runHeadless, play, scriptOf, snapshot, text, ENTER, VGA, W } from './lib.mjs';

const session = sharedSession();

// Whole device pixels per VGA pixel while that fills 3/4 of the room, else
// the largest 4:3 fit; device pixels of the screen for each window, and
// whether that is a fit between whole scales.
const layouts = [
  { scale: 3, viewport: { width: 390, height: 844 }, device: [1170, 878], fitted: true },
  { scale: 2.625, viewport: { width: 412, height: 915 }, device: [1081, 811], fitted: true },
  { scale: 1, viewport: { width: 375, height: 667 }, device: [375, 281], fitted: true },
  { scale: 1.25, viewport: { width: 1366, height: 660 }, device: [1007, 755], fitted: true },
  { scale: 1, viewport: { width: 1280, height: 800 }, device: [992, 744], fitted: true },
  { scale: 1.5, viewport: { width: 1000, height: 700 }, device: [1280, 960] },
  { scale: 2, viewport: { width: 1280, height: 800 }, device: [1920, 1440] },
  { scale: 1, viewport: { width: 800, height: 600 }, device: [640, 480] },
];

// How many of the canvas's pixels that hold a VGA pixel's centre (below
// the animating banner) show another colour than want's (colour indices)
// there. A centre on the edge between two pixels, which the browser's
// rounding of a fractional size may put on either side, is left out.
async function centresOff(page, want) {
  return page.evaluate(({ want, VGA }) => {
    const c = document.getElementById('screen'), w = c.width, h = c.height;
    const d = c.getContext('2d').getImageData(0, 0, w, h).data;
    const inside = v => Math.abs(v - Math.round(v)) > 0.05;
    let off = 0;
    for (let y = 120; y < 480; y++)
      for (let x = 0; x < 640; x++) {
        const cx = (x + 0.5) * w / 640, cy = (y + 0.5) * h / 480;
        if (!inside(cx) || !inside(cy))
          continue;
        const o = 4 * (Math.floor(cy) * w + Math.floor(cx)), v = VGA[want[y * 640 + x]];
        off += Math.max(...[0, 1, 2].map(i => Math.abs(d[o + i] - v[i]))) > 16;
      }
    return off;
  }, { want: Array.from(want), VGA });
}

// The colours the browser painted in a rectangle of device pixels, decoded
// in a blank page (the page's own policy lets it fetch nothing but its site).
async function paintedColours(page, [x0, y0, x1, y1]) {
  const png = await page.screenshot({ scale: 'device' });
  const blank = await page.context().newPage();
  return blank.evaluate(async ({ b64, x0, y0, x1, y1 }) => {
    const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const g = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const d = g.getImageData(x0, y0, x1 - x0, y1 - y0).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4)
      seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return [...seen];
  }, { b64: png.toString('base64'), x0, y0, x1, y1 });
}

test('the screen fits every window: crisp where whole device pixels fill it, else the largest fit, sharp', async t => {
  const vga = new Set(VGA.map(c => (c[0] << 16) | (c[1] << 8) | c[2]));
  const first = runHeadless(['dump %DIR%/first'], ['first']).frames.first;
  for (const l of layouts) {
    await t.test(`${l.viewport.width}x${l.viewport.height} at ${l.scale}x`, async () => {
      const page = await openPage(session.browser, session.server.url, { viewport: l.viewport, scale: l.scale });
      const got = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, dpr: devicePixelRatio,
                 page: document.documentElement.scrollHeight,
                 room: [document.documentElement.clientWidth, innerHeight],
                 size: [c.width, c.height], rendering: getComputedStyle(c).imageRendering };
      });
      const edges = [got.left, got.top, got.right, got.bottom].map(v => v * got.dpr);
      for (const e of edges)
        assert.ok(Math.abs(e - Math.round(e)) < 0.05, `an edge at device pixel ${e}`);
      const [x0, y0, x1, y1] = edges.map(Math.round);
      assert.deepEqual([x1 - x0, y1 - y0], l.device);
      assert.ok(got.right <= got.room[0] + 0.01 && got.bottom <= got.room[1] + 0.01, `${JSON.stringify(got)} outside the window`);
      // Fitted, the canvas has the screen's device pixels, which it smooths the picture into.
      assert.deepEqual(got.size, l.fitted ? l.device : [640, 480]);
      // Where the height binds, the status line still fits below the screen.
      if (l.viewport.width >= 1000)
        assert.ok(got.page <= got.room[1], `the page is ${got.page} px high in ${got.room[1]}`);
      // Let the banner's noise in, then every painted pixel must be a VGA colour.
      const passes = await page.evaluate(() => Module._velk_web_passes());
      await page.waitForFunction(p => Module._velk_web_passes() >= p + 60, passes);
      const foreign = (await paintedColours(page, [x0, y0, x1, y1])).filter(c => !vga.has(c));
      if (!l.fitted) {
        // Nearest neighbour at whole device pixels.
        assert.equal(got.rendering, 'pixelated');
        assert.deepEqual(foreign.map(c => c.toString(16)), []);
      } else {
        // The sharp fit: the pixels' edges blend, and, above its size, every
        // VGA pixel shows its own colour where its centre falls.
        assert.ok(foreign.length > 0, 'nothing is blended: nearest neighbours');
        if (l.device[0] > 640)
          assert.equal(await centresOff(page, first), 0);
      }
      await page.context().close();
    });
  }
});

test('a file that cannot be written: the message and the answers are on the page and on its screen', async () => {
  // A folder where the file should go makes the program fail to create it.
  // (At a whole scale, where the canvas holds the picture as it is.)
  const page = await openPage(session.browser, session.server.url, {
    viewport: { width: 800, height: 600 },
    beforeRun: () => { window.velkBeforeRun = M => M.FS.mkdir('/VELK.APP'); },
  });
  const steps = [text('Morvane'), ENTER, text('Ana'), ENTER, ...Array(8).fill(ENTER)];
  await play(page, steps);
  await page.waitForFunction(() => Module._velk_web_waiting_key() === 1);
  let downloaded = false;
  page.on('download', () => { downloaded = true; });
  await page.keyboard.press('q');
  await page.waitForFunction(() => window.velkDone);
  assert.deepEqual(await page.evaluate(() => window.velkDone), { status: 1, saved: false });

  const ref = runHeadless([...scriptOf(steps), 'key 113'], [], dir => mkdirSync(join(dir, 'VELK.APP')));
  assert.equal(ref.status, 1, ref.stderr);
  const shown = await page.locator('#output').innerText();
  assert.match(ref.stdout, /^Cannot create 'VELK\.APP'\nHandle:Morvane\nReal Name:Ana\n/);
  assert.equal(shown.trimEnd(), Buffer.from(ref.stdout, 'latin1').toString('utf8').trimEnd());
  assert.match(await page.locator('#status').innerText(), /without saving/);
  assert.equal(downloaded, false);

  // On the screen as on a DOS screen: the same lines, the system's reason
  // under the message, in 8 x 16 cells in light grey on black (the closing
  // screen's own text is white), each character's cell painted whole, from
  // the first row of cells below the closing screen's text, which stays as
  // it was.
  const { idx } = await snapshot(page);
  const closing = runHeadless([...scriptOf(steps), 'dump %DIR%/closing'], ['closing']).frames.closing;
  let first = 0;
  for (let y = 0; y < 480; y++)
    if (closing.subarray(y * W, (y + 1) * W).some(c => c !== 0))
      first = Math.floor(y / 16) + 1;
  for (let i = 0; i < first * 16 * W; i++)
    assert.equal(idx[i], closing[i], `the closing screen's pixel (${i % W}, ${Math.floor(i / W)}) covered`);
  const lines = ref.stdout.trimEnd().split('\n');
  lines.splice(1, 0, 'VELK.APP: Is a directory');
  lines.forEach((line, i) => {
    const row = first + i;
    for (let col = 0; col < line.length; col++) {
      let grey = 0;
      for (let y = row * 16; y < row * 16 + 16; y++)
        for (let x = col * 8; x < col * 8 + 8; x++) {
          const c = idx[y * W + x];
          assert.ok(c === 0 || c === 7, `cell ${row},${col} holds colour ${c}`);
          grey += c === 7;
        }
      assert.equal(grey > 0, line[col] !== ' ', `cell ${row},${col} (${line[col]})`);
    }
  });
  assert.deepEqual(page.errors, []);
});

// What a load asks for and how each comes: the files named by
// their hash kept for good, the others asked for again; text gzip-compressed;
// every answer as the type it says, the page with the site's policy.
const loaded = [
  { path: /^\/$/, file: 'index.html', gzip: true, kept: false, document: true },
  { path: /^\/early\.[0-9a-f]{16}\.js$/, gzip: true, kept: true },
  { path: /^\/page\.[0-9a-f]{16}\.js$/, gzip: true, kept: true },
  { path: /^\/velk\.[0-9a-f]{16}\.js$/, gzip: true, kept: true },
  { path: /^\/velk\.[0-9a-f]{16}\.wasm$/, gzip: true, kept: true },
  { path: /^\/icon-48\.png$/, gzip: false, kept: false },
];
const policy = {
  'content-security-policy': "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
    "img-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  'referrer-policy': 'no-referrer',
  'x-frame-options': 'DENY',
  'cross-origin-opener-policy': 'same-origin',
};

test('the page loads its hashed files, text sent gzip-compressed, each byte as built, each with the site\'s policy', async () => {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  const seen = [];
  page.on('response', r => seen.push(r));
  // The browser fetches the tab's icon on its own time, not the page's.
  const icon = page.waitForResponse(r => new URL(r.url()).pathname === '/icon-48.png');
  await page.goto(session.server.url);
  await running(page);
  await icon;
  const site = process.env.VELK_SITE;
  const names = seen.map(r => new URL(r.url()).pathname);
  assert.equal(names.length, loaded.length, names.join(' '));
  // They come in parallel, so in any order.
  for (const want of loaded) {
    const i = names.findIndex(n => want.path.test(n));
    assert.ok(i >= 0, `no ${want.path} in ${names.join(' ')}`);
    const r = seen[i], name = names[i];
    const h = r.headers();
    assert.equal(h['content-encoding'], want.gzip ? 'gzip' : undefined, name);
    assert.equal(h['cache-control'], want.kept ? 'public, max-age=31536000, immutable' : 'no-cache', name);
    assert.equal(h['x-content-type-options'], 'nosniff', name);
    for (const [header, value] of Object.entries(policy))
      assert.equal(h[header], want.document ? value : undefined, `${name}: ${header}`);
    const path = join(site, want.file || name);
    const file = readFileSync(path);
    assert.ok((await r.body()).equals(file), `${name} differs from the built file`);
    if (want.gzip)
      assert.ok(gunzipSync(readFileSync(path + '.gz')).equals(file));
  }
  await context.close();
});

test('nothing on the page moves while it loads and the program starts', async t => {
  const windows = [
    { viewport: { width: 412, height: 823 }, scale: 1.75 },
    { viewport: { width: 390, height: 844 }, scale: 3 },
    { viewport: { width: 1350, height: 940 }, scale: 1 },
    { viewport: { width: 844, height: 390 }, scale: 3 },
  ];
  for (const w of windows) {
    await t.test(`${w.viewport.width}x${w.viewport.height} at ${w.scale}x`, async () => {
      const page = await openPage(session.browser, session.server.url, {
        ...w,
        beforeRun: () => {
          window.shifted = [];
          new PerformanceObserver(list => {
            for (const e of list.getEntries())
              window.shifted.push(...e.sources.map(s => `${s.node && (s.node.id || s.node.nodeName)} by ${e.value}`));
          }).observe({ type: 'layout-shift', buffered: true });
        },
      });
      await page.waitForFunction(() => document.getElementById('question').textContent === 'Handle:');
      await page.waitForTimeout(300);
      assert.deepEqual(await page.evaluate(() => window.shifted), []);
      await page.context().close();
    });
  }
});
