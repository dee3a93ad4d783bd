// Measures, not a test: the CPU that Chromium spends (all its processes)
// while the page's banner animates, over a given number of seconds.
//   VELK_SITE=build-web/site node tests/web/cpu-share.mjs [SECONDS]
import { readFileSync, readdirSync } from 'node:fs';
import { startServer, startBrowser, openPage } from './lib.mjs';

const seconds = Number(process.argv[2] || 10);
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

const server = await startServer();
const browser = await startBrowser();
const page = await openPage(browser, server.url);
const root = process.pid; // Playwright starts Chromium as our child
await page.waitForTimeout(2000);
const p0 = await page.evaluate(() => Module._velk_web_passes());
const t0 = treeTicks(root), w0 = Date.now();
await page.waitForTimeout(seconds * 1000);
const t1 = treeTicks(root), w1 = Date.now();
const p1 = await page.evaluate(() => Module._velk_web_passes());
const wall = (w1 - w0) / 1000, cpu = (t1 - t0) / tick;
console.log(`${wall.toFixed(1)} s: Chromium used ${cpu.toFixed(2)} s of CPU, ${(100 * cpu / wall).toFixed(1)}% of one core; ` +
            `${p1 - p0} passes (${((p1 - p0) / wall).toFixed(0)} a second)`);
await browser.close();
server.stop();
