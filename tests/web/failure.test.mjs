// Failures to load or start, told in one plain sentence with a Retry button
// within seconds, and the page without JavaScript.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSession, running } from './lib.mjs';

const session = sharedSession();

const MODULE = /\/velk\.[0-9a-f]{16}\.wasm$/, LOADER = /\/velk\.[0-9a-f]{16}\.js$/;
const EARLY = /\/early\.[0-9a-f]{16}\.js$/;
const NETWORK = 'The generator could not be loaded: the connection to the site failed.';
const GONE = 'The generator could not be loaded: the site no longer has its files (error 404).';
// Each way of failing: what the network or the browser does, and the sentence.
const failures = [
  { what: 'the module\'s request fails', route: MODULE, answer: r => r.abort(), says: NETWORK },
  { what: 'the module is not there', route: MODULE, answer: r => r.fulfill({ status: 404, body: 'nothing here' }), says: GONE },
  { what: 'the loader\'s request fails', route: LOADER, answer: r => r.abort(), says: NETWORK },
  { what: 'the loader is not there', route: LOADER, answer: r => r.fulfill({ status: 404, body: 'nothing here' }), says: GONE },
  { what: 'the head\'s script\'s request fails', route: EARLY, answer: r => r.abort(), says: NETWORK },
  { what: 'the head\'s script is not there', route: EARLY, answer: r => r.fulfill({ status: 404, body: 'nothing here' }), says: GONE },
  { what: 'the module is gone for good', route: MODULE, answer: r => r.fulfill({ status: 410, body: 'gone' }),
    says: GONE.replace('404', '410') },
  { what: 'the site fails', route: MODULE, answer: r => r.fulfill({ status: 503, body: 'busy' }),
    says: 'The generator could not be loaded: the site answered with error 503.' },
  { what: 'the module does not compile', route: MODULE,
    answer: r => r.fulfill({ status: 200, contentType: 'application/wasm', body: Buffer.from('\0asm\x01\0\0\0\x01\xFFbroken') }),
    says: 'The generator could not start: its program file is damaged or this browser cannot run it.' },
  { what: 'no memory for the module', init: () => {
      WebAssembly.instantiate = () => Promise.reject(new RangeError('WebAssembly.instantiate(): Out of memory: Cannot allocate Wasm memory for new instance'));
    },
    says: 'The generator could not start: the browser could not give it the memory it needs.' },
];

async function failedPage(f) {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  if (f.init)
    await page.addInitScript(f.init);
  if (f.route)
    await page.route(f.route, f.answer);
  await page.goto(session.server.url);
  return page;
}

test('a page that cannot load or start says what happened in one sentence, with Retry', async t => {
  for (const f of failures) {
    await t.test(f.what, async () => {
      const page = await failedPage(f);
      await page.waitForFunction(() => window.velkDone, null, { timeout: 5000 });
      const status = page.locator('#status');
      assert.equal(await status.innerText(), f.says + ' Retry');
      assert.equal(await page.getByRole('button', { name: 'Retry' }).count(), 1);
      // Nothing of the tool chain reaches the page.
      assert.doesNotMatch(await page.locator('main').innerText(), /Abort|ASSERTIONS|RuntimeError|wasm|WebAssembly|Loading/);
      await page.context().close();
    });
  }
});

test('Retry starts the generator once the module\'s request goes through again', async () => {
  const page = await failedPage(failures[0]);
  await page.waitForFunction(() => window.velkDone, null, { timeout: 5000 });
  await page.unroute(MODULE);
  await page.getByRole('button', { name: 'Retry' }).click();
  await running(page);
  assert.match(await page.locator('#status').innerText(), /^Enter ends each answer/);
  await page.context().close();
});

test('a page whose own script never arrives says so after a few seconds, with a Retry link', async () => {
  const page = await failedPage({ route: /\/page\.[0-9a-f]{16}\.js$/, answer: r => r.abort() });
  const stalled = page.locator('#stalled');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('stalled')).visibility === 'visible', null, { timeout: 10000 });
  assert.equal(await stalled.innerText(), 'The page\u2019s script did not arrive. Retry');
  assert.equal(await page.getByRole('link', { name: 'Retry' }).getAttribute('href'), './');
  await page.context().close();
});

test('without JavaScript the page says it needs it, and nothing about loading', async () => {
  const context = await session.browser.newContext({ javaScriptEnabled: false });
  const page = await context.newPage();
  await page.goto(session.server.url);
  const shown = await page.locator('main').innerText();
  assert.match(shown, /needs JavaScript/);
  assert.doesNotMatch(shown, /Loading/);
  // Not laid out at all, so its late showing never comes either.
  assert.equal(await page.locator('#stalled').evaluate(e => e.getClientRects().length), 0);
  await context.close();
});
