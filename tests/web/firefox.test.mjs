// The page in Firefox (Debian's firefox-esr, driven over WebDriver BiDi): kept
// offline after one visit, and a module that cannot be fetched told with
// Retry. Playwright cannot cut Firefox's network or take its downloads over
// BiDi, so the site's server is stopped instead, and the file is read where
// the page hands it over from.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { accessSync, constants } from 'node:fs';
import { firefox } from 'playwright-core';
import { startServer, runHeadless, play, scriptOf, text, ENTER } from './lib.mjs';

const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
let missing = false;
try {
  accessSync(FIREFOX, constants.X_OK);
} catch {
  missing = `no ${FIREFOX}`;
}

const running = page =>
  page.waitForFunction(() => window.Module && Module.calledRun && Module._velk_web_passes() > 0, null, { timeout: 15000 });
const steps = [text('Morvane'), ENTER, text('Night Owl'), ENTER, ...Array(8).fill(ENTER)];

async function form(page) {
  await play(page, steps);
  await page.waitForFunction(() => Module._velk_web_waiting_key() === 1);
  await page.keyboard.press('x');
  await page.waitForFunction(() => window.velkDone && window.velkDone.saved);
  return Buffer.from(await page.evaluate(() => [...Module.FS.readFile('/VELK.APP')]));
}

test('Firefox: after one visit the page works with its site gone: reload, a whole form, the same VELK.APP', { skip: missing }, async () => {
  const server = await startServer();
  const browser = await firefox.launch({ channel: 'moz-firefox', executablePath: FIREFOX, headless: true });
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await running(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    const online = await form(page);
    server.stop();
    await page.waitForFunction(() => fetch('/not-kept').then(() => false, () => true));
    await page.reload();
    await running(page);
    const offline = await form(page);
    assert.ok(offline.equals(online), 'the offline VELK.APP differs from the online one');
    assert.ok(online.equals(runHeadless([...scriptOf(steps), 'key 120']).file), 'VELK.APP differs from the headless program\'s');
  } finally {
    await browser.close();
    server.stop();
  }
});

test('Firefox: a module that cannot be fetched is told with Retry, and Retry starts the page once it comes', { skip: missing }, async () => {
  const server = await startServer();
  const browser = await firefox.launch({ channel: 'moz-firefox', executablePath: FIREFOX, headless: true });
  try {
    const page = await browser.newPage();
    const MODULE = /\/velk\.[0-9a-f]{16}\.wasm$/;
    await page.route(MODULE, r => r.abort());
    await page.goto(server.url);
    await page.waitForFunction(() => window.velkDone, null, { timeout: 5000 });
    assert.equal(await page.locator('#status').innerText(), 'The generator could not be loaded: the connection to the site failed. Retry');
    await page.unroute(MODULE);
    await page.getByRole('button', { name: 'Retry' }).click();
    await running(page);
  } finally {
    await browser.close();
    server.stop();
  }
});
