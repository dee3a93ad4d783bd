// What a screen reader gets: the question and the answer as typed (code page
// 437 shown as Unicode) in a polite live region, the closing message, the
// save; and leaving the page asks first while typed answers are unsaved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSession, openPage, saveWith, answerReads, play, text, press, ENTER } from './lib.mjs';

const session = sharedSession();

test('the accessibility tree at a question, at the closing screen and after the save', async () => {
  const page = await openPage(session.browser, session.server.url);
  await play(page, [text('Morvane'), ENTER, text('Jos\u00e9'), press('Tab', 9), text('R')]);
  await answerReads(page, 'Jos\u00e9\u25CBR');
  assert.equal(await page.locator('main').ariaSnapshot(), [
    '- main:',
    '  - img "Velvet Eclipse Lancer Knights Application Generator"',
    '  - textbox "Real Name:"',
    '  - paragraph: "Real Name:"',
    '  - paragraph: Jos\u00e9 tab R',
    '  - status: Enter ends each answer; Tab and Esc are typed, so F6 or Ctrl+L leaves the page. Keys lost? Tap the screen.',
  ].join('\n'));
  // Changes are announced politely: the question and answer sit in a live region.
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('reader').getAttribute('aria-live'),
    document.getElementById('reader').contains(document.getElementById('answer')),
  ]), ['polite', true]);

  await play(page, Array(9).fill(ENTER));
  await page.waitForFunction(() => Module._velk_web_waiting_key() === 1);
  assert.equal(await page.locator('main').ariaSnapshot(), [
    '- main:',
    '  - img "Just upload VELK.APP to Umbra 555-0142 and you will be considered to join VeLK Morvane[VeLK]"',
    '  - textbox "Any key or a tap saves VELK.APP"',
    '  - paragraph: Just upload VELK.APP to Umbra 555-0142',
    '  - paragraph: and you will be considered to join VeLK',
    '  - paragraph: Morvane[VeLK]',
    '  - status:',
    '    - text: Press any key or tap the screen to save VELK.APP.',
    '    - button "Save VELK.APP"',
  ].join('\n'));

  await saveWith(page, 'x');
  await page.waitForFunction(() => window.velkDone);
  const after = await page.locator('main').ariaSnapshot();
  assert.match(after, /\n {2}- status:\n {4}- text: Your application was saved to your downloads as VELK\.APP \(your browser may add a number\)\.\n {4}- link "Download VELK\.APP":/);
  assert.doesNotMatch(after, /textbox/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// Whether closing the page asked first, and whether it then closed.
async function leave(page) {
  let asked = false;
  page.once('dialog', d => { asked = d.type() === 'beforeunload'; d.dismiss(); });
  await page.close({ runBeforeUnload: true });
  // A dismissed warning keeps the page; an unasked close ends it.
  await new Promise(r => setTimeout(r, 300));
  return { asked, closed: page.isClosed() };
}

test('leaving asks first while typed answers are unsaved, and is free before typing and after the save', async () => {
  const fresh = await openPage(session.browser, session.server.url);
  await fresh.mouse.click(10, 10);
  assert.deepEqual(await leave(fresh), { asked: false, closed: true });

  // An empty first answer is an answer too.
  const empty = await openPage(session.browser, session.server.url);
  await play(empty, [ENTER]);
  await empty.waitForFunction(() => document.getElementById('question').textContent === 'Real Name:');
  assert.deepEqual(await leave(empty), { asked: true, closed: false });
  await empty.context().close();

  const page = await openPage(session.browser, session.server.url);
  await play(page, [text('M')]);
  await answerReads(page, 'M');
  assert.deepEqual(await leave(page), { asked: true, closed: false });
  // Still running, the answer kept.
  await play(page, [text('o')]);
  await answerReads(page, 'Mo');
  await play(page, Array(10).fill(ENTER));
  await page.waitForFunction(() => Module._velk_web_waiting_key() === 1);
  assert.deepEqual(await leave(page), { asked: true, closed: false });
  const file = await saveWith(page, 'x');
  assert.ok(file.toString('latin1').startsWith('Handle:Mo\r\n'));
  await page.waitForFunction(() => window.velkDone);
  assert.deepEqual(await leave(page), { asked: false, closed: true });
});

test('control codes typed into an answer are named for the reader, shown as the screen shows them', async () => {
  const page = await openPage(session.browser, session.server.url);
  // Each key, the picture the screen shows for its code, and the name read out.
  const codes = [
    ['Tab', '\u25CB', 'tab'], ['Escape', '\u2190', 'escape'], ['Control+a', '\u263A', 'control A'],
    ['Control+k', '\u2642', 'control K'], ['Control+z', '\u2192', 'control Z'],
    ['Control+Backslash', '\u221F', 'control backslash'], ['Control+BracketRight', '\u2194', 'control right bracket'],
  ];
  await play(page, [text('x'), ...codes.map(([key]) => press(key, 0)), text('y')]);
  await answerReads(page, 'x' + codes.map(c => c[1]).join('') + 'y');
  assert.equal(await page.locator('#answer').ariaSnapshot(), `- paragraph: x ${codes.map(c => c[2]).join(' ')} y`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
