// The page around the program: the screen's scaling, and a failed run's
// message shown on the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { sharedSession, openPage, runHeadless, play, scriptOf, text, ENTER } from './lib.mjs';

const session = sharedSession();

// Whole device pixels per VGA pixel, the most that fit, 4:3 kept.
const layouts = [
  { scale: 1, viewport: { width: 800, height: 600 }, device: [640, 480] },
  { scale: 1, viewport: { width: 1920, height: 1080 }, device: [1280, 960] },
  { scale: 2, viewport: { width: 1400, height: 1100 }, device: [2560, 1920] },
  { scale: 1.5, viewport: { width: 1300, height: 900 }, device: [1280, 960] },
  { scale: 1, viewport: { width: 500, height: 400 }, device: [640, 480] },
];

test('the screen is scaled by whole device pixels, nearest neighbour', async t => {
  for (const l of layouts) {
    await t.test(`${l.viewport.width}x${l.viewport.height} at ${l.scale}x`, async () => {
      const page = await openPage(session.browser, session.server.url, { viewport: l.viewport, scale: l.scale });
      const got = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return { w: r.width * devicePixelRatio, h: r.height * devicePixelRatio, size: [c.width, c.height],
                 rendering: getComputedStyle(c).imageRendering };
      });
      // Layout keeps 1/64 px; painting snaps to whole device pixels.
      assert.deepEqual([Math.round(got.w), Math.round(got.h)], l.device);
      assert.deepEqual(got.size, [640, 480]);
      assert.equal(got.rendering, 'pixelated');
      await page.context().close();
    });
  }
});

test('a file that cannot be written: the message and the answers are on the page', async () => {
  // A folder where the file should go makes the program fail to create it.
  const page = await openPage(session.browser, session.server.url, {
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
  assert.deepEqual(page.errors, []);
});
