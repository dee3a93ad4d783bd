// The page as an installed app: kept by its service worker after one visit
// and whole offline, its cache replaced by the next build's, and a manifest
// with the icons a launcher needs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sharedSession, startServer, openPage, running, runHeadless, saveWith, answerReads, play, scriptOf, text, ENTER } from './lib.mjs';

const session = sharedSession();

// Until the worker runs the page and holds its files.
async function kept(page) {
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  return page.evaluate(() => caches.keys());
}

const steps = [text('Morvane'), ENTER, text('Jos\u00e9 Ruiz'), ENTER, ...Array(8).fill(ENTER)];

test('after one visit the page works offline: reload, a whole form, the same VELK.APP, Start again', async () => {
  const page = await openPage(session.browser, session.server.url);
  assert.equal((await kept(page)).length, 1);
  await play(page, steps);
  const online = await saveWith(page, 'x');

  await page.context().setOffline(true);
  // Really off: what the worker does not hold does not come.
  assert.equal(await page.evaluate(() => fetch('/not-kept').then(() => 'fetched', () => 'failed')), 'failed');
  await page.reload();
  await running(page);
  await play(page, steps);
  const offline = await saveWith(page, 'x');
  assert.ok(offline.equals(online), 'the offline VELK.APP differs from the online one');
  const ref = runHeadless([...scriptOf(steps), 'key 120']);
  assert.ok(online.equals(ref.file), 'VELK.APP differs from the headless program\'s');

  await page.waitForFunction(() => window.velkDone);
  await page.locator('#again').click();
  await page.waitForFunction(() => !window.velkDone && window.Module && Module.calledRun && Module._velk_web_passes() > 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// Leaving without a word (a reload or a closed tab, accepted): the answers
// typed so far stay on this device. Offline too, the next visit offers to go
// on, which types them again and lands on the question they were at, and
// the file is the same as one typed at a stretch; once it is handed over
// nothing is kept. Start again forgets them, and so does typing instead.
test('answers typed so far outlive a reload, offline too: going on lands where they were, starting again forgets', async () => {
  const page = await openPage(session.browser, session.server.url);
  await kept(page);
  const before = [text('Morvane'), ENTER, text('Jos\u00e9'), ENTER, text('Ha')];
  await play(page, before);
  await answerReads(page, 'Ha');
  await page.waitForFunction(() => localStorage.getItem('velk-answers') === 'Morvane\rJos\x82\rHa');
  page.on('dialog', d => d.accept());
  await page.context().setOffline(true);
  await page.reload();
  await running(page);
  assert.equal(await page.locator('#status').innerText(), 'Your answers from last time are kept on this device. Go on Start again');
  await page.locator('#resume').click();
  await answerReads(page, 'Ha');
  assert.equal(await page.locator('#question').innerText(), 'User Ref #1:');
  const after = [text('l'), ENTER, ...Array(7).fill(ENTER)];
  await play(page, after);
  const file = await saveWith(page, 'x');
  const ref = runHeadless([...scriptOf([...before, ...after]), 'key 120']);
  assert.ok(file.equals(ref.file), 'VELK.APP differs from the headless program\'s');
  assert.equal(await page.evaluate(() => localStorage.getItem('velk-answers')), null);

  // Kept again, then started again: from the offer, or by typing instead.
  const offered = async () => /kept on this device/.test(await page.locator('#status').innerText());
  const stored = want => page.waitForFunction(w => localStorage.getItem('velk-answers') === w, want);
  await page.locator('#again').click();
  await running(page);
  await play(page, [text('Mo')]);
  await stored('Mo');
  await page.reload();
  await running(page);
  await page.locator('#fresh').click();
  assert.equal(await page.evaluate(() => localStorage.getItem('velk-answers')), null);
  assert.equal(await offered(), false);
  await play(page, [text('b')]);
  await answerReads(page, 'b');
  assert.equal(await page.locator('#question').innerText(), 'Handle:');
  await stored('b');
  await page.reload();
  await running(page);
  assert.equal(await offered(), true);
  await play(page, [text('Z')]);
  await answerReads(page, 'Z');
  await stored('Z');
  assert.equal(await offered(), false);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a new build replaces the kept one on the next visit online', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'velk-site-'));
  const server = { stop() {} };
  try {
    cpSync(process.env.VELK_SITE, dir, { recursive: true });
    Object.assign(server, await startServer(dir));
    const page = await openPage(session.browser, server.url);
    const before = await kept(page);
    // The next build: another page, so another worker with its cache's new name.
    const build = s => s.replace(/velk-[0-9a-f]{16}/, 'velk-0123456789abcdef');
    writeFileSync(join(dir, 'sw.js'), build(readFileSync(join(dir, 'sw.js'), 'utf8')));
    rmSync(join(dir, 'sw.js.gz'));
    await page.reload();
    await running(page);
    await page.waitForFunction(async () => (await caches.keys()).join() === 'velk-0123456789abcdef');
    assert.notDeepEqual(before, ['velk-0123456789abcdef']);
    await page.context().close();
  } finally {
    server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

// Width and height of a PNG, from its header.
const pngSize = b => (b.subarray(1, 4).toString() === 'PNG' ? [b.readUInt32BE(16), b.readUInt32BE(20)] : null);

test('the manifest makes the page installable: names, start, standalone, colours, icons of the sizes it says', async () => {
  const page = await openPage(session.browser, session.server.url);
  const { href, theme } = await page.evaluate(() => ({
    href: document.querySelector('link[rel=manifest]').href,
    theme: document.querySelector('meta[name=theme-color]').content,
  }));
  const manifest = JSON.parse(await page.evaluate(u => fetch(u).then(r => r.text()), href));
  assert.equal(manifest.name, 'VELK application generator');
  assert.equal(manifest.short_name, 'VELK.APP');
  assert.equal(new URL(manifest.start_url, href).href, session.server.url);
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.theme_color, theme);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
  const icons = [];
  for (const icon of manifest.icons) {
    const bytes = Buffer.from(await page.evaluate(u => fetch(u).then(r => r.arrayBuffer()).then(b => [...new Uint8Array(b)]),
      new URL(icon.src, href).href));
    assert.deepEqual(pngSize(bytes), icon.sizes.split('x').map(Number), icon.src);
    icons.push(`${icon.sizes} ${icon.purpose}`);
  }
  assert.deepEqual(icons, ['192x192 any', '512x512 any', '512x512 maskable']);
  await page.context().close();
});
