// A whole session typed into the page: the download is the desktop program's
// file byte for byte, and the screen is the headless program's, pixel for pixel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedSession, openPage, snapshot, runHeadless, firstDifference, play, scriptOf,
  text, press, ENTER,
} from './lib.mjs';

// One answer a line: é, Tab, Esc, a Backspace, and an 81st character that
// is ignored; shifted punctuation gives its own character.
const answers = [
  [text('Morvane')],
  [text('Jos'), text('é'), text(' Ruiz')],
  [text('a'), press('Tab', 9), text('b')],
  [press('Escape', 27), text('Night Owl')],
  [text('Smitt'), press('Backspace', 8), text('h')],
  [text('555-0199'), text('0123456789'.repeat(7) + '012345'), text('X')],
  [text('The Umbra! #1?')],
  [text('(555) 0142: 2400')],
  [text('ANSI art; courier runs & "tests"')],
  [],
];

const session = sharedSession();

test('a typed session gives the desktop file and the headless screens', async () => {
  // At a whole scale, where the canvas holds the picture as it is.
  const page = await openPage(session.browser, session.server.url, { viewport: { width: 800, height: 600 } });
  const steps = answers.flatMap((a, i) => (i < answers.length - 1 ? [...a, ENTER] : a));
  await play(page, steps);
  // Let the banner run on until the noise is well under way.
  await page.waitForFunction(() => Module._velk_web_passes() > 50, null, { timeout: 10000 });
  const asking = await snapshot(page);

  await play(page, [ENTER]);
  await page.waitForFunction(() => Module._velk_web_waiting_key() === 1);
  const closing = await snapshot(page);

  const download = page.waitForEvent('download');
  await page.keyboard.press('x');
  const file = await download;
  assert.equal(file.suggestedFilename(), 'VELK.APP');
  const bytes = await new Promise((resolve, reject) => {
    file.createReadStream().then(s => {
      const parts = [];
      s.on('data', d => parts.push(d));
      s.on('end', () => resolve(Buffer.concat(parts)));
      s.on('error', reject);
    }, reject);
  });

  // The same keys for the headless program: all passes before the first key,
  // which leaves the same noise since nothing else draws into the banner.
  const ref = runHeadless([
    `pass ${asking.passes}`,
    ...scriptOf(steps),
    'dump %DIR%/asking',
    `pass ${closing.passes - asking.passes}`,
    ...scriptOf([ENTER]),
    'dump %DIR%/closing',
    'key 120',
  ], ['asking', 'closing']);
  assert.equal(ref.status, 0, ref.stderr);
  assert.ok(ref.file, 'the headless program wrote no file');
  assert.equal(bytes.toString('latin1'), ref.file.toString('latin1'));
  assert.ok(bytes.includes(Buffer.from('Real Name:Jos\x82 Ruiz\r\n', 'latin1')), 'é is not code-page 437 byte 130');

  assert.equal(firstDifference(asking.idx, ref.frames.asking, 101, 479), null, 'below the banner');
  assert.equal(firstDifference(asking.idx, ref.frames.asking, 0, 100), null, `banner after ${asking.passes} passes`);
  assert.equal(firstDifference(closing.idx, ref.frames.closing), null, 'closing screen');

  await page.waitForFunction(() => window.velkDone);
  assert.deepEqual(await page.evaluate(() => window.velkDone), { status: 0, saved: true });
  assert.match(await page.locator('#status').innerText(), /application was saved/);
  assert.deepEqual(page.errors, []);
});
