// The page's keys, as the desktop maps them: control keys and Ctrl+letter
// give their BIOS codes, function and arrow keys code 0, Alt+keypad numbers
// their byte, text its code-page 437 byte; and the browser's own meaning of
// those keys (leave the page, move the focus) never fires.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedSession, openPage, running, runHeadless, play, scriptOf, text, press, altNumpad, numLocked, ENTER,
} from './lib.mjs';

// Each answer a class of keys; the headless program gets the codes named here.
const answers = [
  { what: 'Ctrl+H erases', steps: [text('abc'), press('Control+h', 8), text('d')], line: 'Handle:abd' },
  { what: 'Ctrl+J and Ctrl+C stored', steps: [text('x'), press('Control+j', 10), press('Control+c', 3)], line: 'Real Name:x\r\n\x03' },
  { what: 'function, arrow and grey keys give 0', steps: [text('f'), press('F1', 0), press('ArrowLeft', 0), press('Home', 0), press('Delete', 0), press('F2', 0), press('PageDown', 0), text('g')], line: 'User Ref #1:fg' },
  { what: 'Alt+keypad numbers, then keypad digits with Num Lock on', steps: [altNumpad('219'), altNumpad('130'), altNumpad('65'), numLocked('7', 'Numpad7', 0x4737), numLocked('.', 'NumpadDecimal', 0x532E)], line: 'User Ref #2:\xDB\x82A7.' },
  { what: 'Tab and Esc stored, Shift+Tab is back-tab (0)', steps: [press('Tab', 9), press('Shift+Tab', 0), press('Escape', 27)], line: 'User Ref #3:\t\x1B' },
  { what: 'code page 437 text; none for emoji', steps: [text('ñ£½ü'), text('😀'), text('漢'), text('!')], line: 'Phone Number:\xA4\x9C\xAB\x81!' },
  { what: 'Backspace past the start', steps: [text('aa'), press('Backspace', 8), press('Backspace', 8), press('Backspace', 8), text('z')], line: 'BBS Name:z' },
  { what: 'Ctrl+M ends the answer', steps: [text('m'), press('Control+m', 13)], line: 'BBS Number:m', noEnter: true },
  { what: 'keypad Enter ends it too', steps: [text('k'), press('NumpadEnter', 13)], line: 'Skills:k', noEnter: true },
  { what: 'shifted digits and punctuation', steps: [text('!@#$%^&*()_+{}|:"<>?~')], line: 'Affils:!@#$%^&*()_+{}|:"<>?~' },
];

const session = sharedSession();

test('keys map as on the desktop, and the page keeps them', async () => {
  const page = await openPage(session.browser, session.server.url + '?before');
  // Something to go back to, should Backspace still navigate.
  await page.goto(session.server.url);
  await running(page);
  const url = page.url();

  const steps = answers.flatMap(a => (a.noEnter ? a.steps : [...a.steps, ENTER]));
  for (const a of answers) {
    await play(page, a.noEnter ? a.steps : [...a.steps, ENTER]);
    const where = await page.evaluate(() => ({ focus: document.activeElement && document.activeElement.id, url: location.href }));
    assert.deepEqual(where, { focus: 'keys', url }, `after ${a.what}`);
  }
  await page.waitForFunction(() => Module._velk_web_waiting_key() === 1);
  const download = page.waitForEvent('download');
  await page.keyboard.press('Space');
  const file = await download;
  const bytes = Buffer.from(await (await file.createReadStream()).toArray().then(b => Buffer.concat(b)));

  const ref = runHeadless([...scriptOf(steps), 'key 32']);
  assert.equal(ref.status, 0, ref.stderr);
  const lines = bytes.toString('latin1').split(/(?<=\r\n)(?=[A-Z])/);
  assert.equal(bytes.toString('latin1'), ref.file.toString('latin1'));
  for (const a of answers)
    assert.ok(lines.includes(a.line + '\r\n'), `${a.what}: no line ${JSON.stringify(a.line)} in ${JSON.stringify(lines)}`);
  assert.equal(page.url(), url);
  assert.deepEqual(page.errors, []);
});
