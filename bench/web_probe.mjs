// The web page measured from outside, in the system's Chromium without a GPU:
// the CPU all of Chromium's processes spend while the banner animates, next
// to a minimal page that shows the same animation (ten noise pixels 30 times
// a second on a canvas of the same size), each for SECONDS in turn; the
// bytes a first visit moves over the wire; and for both, on a first visit,
// the time from the navigation's start to the first frame showing the
// banner's red frame. One line per run:
//   page-CPU-% minimal-CPU-% transfer-bytes page-first-ms minimal-first-ms
//   VELK_SITE=site node bench/web_probe.mjs RUNS SECONDS
// Playwright comes from tests/web (npm ci there).
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, startBrowser, openPage, running } from '../tests/web/lib.mjs';

const runs = Number(process.argv[2] || 5);
const seconds = Number(process.argv[3] || 10);
const tick = 100; // USER_HZ on Linux

// utime + stime of every Chromium process below root.
function treeTicks(root) {
  const parent = new Map(), ticks = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d))
      continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(d), Number(f[1]));
      if (/^\(chrom/.test(stat.slice(stat.indexOf('('))))
        ticks.set(Number(d), Number(f[11]) + Number(f[12]));
    } catch { /* gone */ }
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0)
      if (p === root) { sum += t; break; }
  }
  return sum;
}

// The cheapest page that shows the same thing: a 640 x 480 canvas at the
// page's size, the banner's red frame drawn as its script starts, a 30 Hz
// timer, ten pixels of the banner's colours a tick. Served as the page is,
// its script a file of its own.
const minimalPage = (w, h) => `<!doctype html><body style="margin:0;background:#000">
<canvas id=c width=640 height=480 style="display:block;width:${w}px;height:${h}px;image-rendering:pixelated"></canvas>
<script src="minimal.js"></script>`;
const minimalScript = `const g = document.getElementById('c').getContext('2d', { alpha: false });
g.fillStyle = '#000'; g.fillRect(0, 0, 640, 480);
g.fillStyle = '#a00'; g.fillRect(1, 1, 639, 1); g.fillRect(1, 100, 639, 1); g.fillRect(1, 1, 1, 100); g.fillRect(639, 1, 1, 100);
const colours = ['#000', '#fff', '#aaa', '#555', '#000'];
setInterval(() => {
  for (let i = 0; i < 10; i++) {
    g.fillStyle = colours[Math.floor(Math.random() * 5)];
    g.fillRect(1 + Math.floor(Math.random() * 640), 1 + Math.floor(Math.random() * 100), 1, 1);
  }
}, 1000 / 30);`;

// In every page, from its start: each animation frame, until the page's
// canvas is visible and holds the banner's red frame (mostly: noise may sit
// on it), as the window's probe looks for it: a row near the top mostly red
// across the canvas, and a column near its left red down to the banner's
// bottom, at whatever size the canvas has its pixels. Only the strips along
// the top and the left edge are copied, so the look costs the same on a
// canvas of many pixels as on one of few. The canvas is copied, not asked
// for a context, so the page's own is what it made. The time goes to
// window.firstBanner, in milliseconds from the navigation's start.
const watchFirstBanner = () => {
  const strip = (c, w, h) => {
    const g = new OffscreenCanvas(w, h).getContext('2d', { willReadFrequently: true });
    g.drawImage(c, 0, 0, w, h, 0, 0, w, h);
    const px = g.getImageData(0, 0, w, h).data;
    return (x, y) => { const i = (y * w + x) * 4; return px[i] === 0xAA && px[i + 1] === 0 && px[i + 2] === 0; };
  };
  const look = () => {
    const c = document.querySelector('canvas');
    if (c && c.width >= 64 && getComputedStyle(c).visibility === 'visible' && c.getBoundingClientRect().width > 0) {
      const w = c.width, h = Math.ceil(c.height * 101 / 480);
      const edge = Math.ceil(w / 64); // the frame's line lies within a few pixels of the edge
      const above = strip(c, w, edge), beside = strip(c, edge, h);
      let top = false, left = false;
      for (let y = 0; y < edge && !top; y++) {
        let n = 0;
        for (let x = 0; x < w; x++)
          n += above(x, y);
        top = n >= 0.9 * w;
      }
      for (let x = 0; x < edge && !left; x++) {
        let n = 0;
        for (let y = 0; y < h; y++)
          n += beside(x, y);
        left = n >= 0.9 * h;
      }
      if (top && left) {
        window.firstBanner = performance.now();
        return;
      }
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
};

// Per cent of one core that Chromium spends over the measurement.
async function cpuShare(page) {
  await page.waitForTimeout(2000);
  const t0 = treeTicks(process.pid), w0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const t1 = treeTicks(process.pid), w1 = Date.now();
  return (100 * (t1 - t0) / tick) / ((w1 - w0) / 1000);
}

const minimalSite = mkdtempSync(join(tmpdir(), 'velk-minimal-'));
writeFileSync(join(minimalSite, 'index.html'), minimalPage(640, 480));
writeFileSync(join(minimalSite, 'minimal.js'), minimalScript);
const server = await startServer();
const minimalServer = await startServer(minimalSite);
const browser = await startBrowser();
const firstBanner = page => page.waitForFunction(() => window.firstBanner, null, { timeout: 30000 })
  .then(h => h.jsonValue());
// A first visit in a context of its own. Both pages' contexts are made
// alike, the watcher and the response listener in each, so neither pays for
// what the other does not; only the page's responses are counted.
async function firstVisit(url) {
  const context = await browser.newContext();
  const responses = [];
  await context.addInitScript(watchFirstBanner);
  context.on('response', x => responses.push(x));
  const page = await context.newPage();
  await page.goto(url);
  return { context, page, responses, first: await firstBanner(page) };
}
for (let r = 0; r < runs; r++) {
  // The first visit whole: the page's requests and its service worker's,
  // which takes the files it keeps for offline use (from the browser's
  // cache where it holds them: a size of 0 on the wire).
  const { context, page, responses, first: ourFirst } = await firstVisit(server.url);
  await running(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  let transfer = 0;
  for (const x of responses) {
    const s = await x.request().sizes();
    transfer += Math.max(0, s.responseBodySize + s.responseHeadersSize);
  }
  const size = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return [b.width, b.height];
  });
  const ours = await cpuShare(page);
  await context.close();

  writeFileSync(join(minimalSite, 'index.html'), minimalPage(...size));
  const { context: other, page: plain, first: theirFirst } = await firstVisit(minimalServer.url);
  const theirs = await cpuShare(plain);
  await other.close();
  console.log(ours.toFixed(2), theirs.toFixed(2), transfer, ourFirst.toFixed(1), theirFirst.toFixed(1));
}
await browser.close();
server.stop();
minimalServer.stop();
rmSync(minimalSite, { recursive: true });
