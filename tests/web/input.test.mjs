// The page's own ways in: pastes by every key and the context menu, keys the
// browser keeps, the focus wandering off the screen, and touch keyboards that
// send only what a key did to the text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSession, openPage, runHeadless, saveWith, answerReads, text, press, ENTER, scriptOf, play } from './lib.mjs';

const session = sharedSession();

async function clip(page, s) {
  await page.evaluate(t => navigator.clipboard.writeText(t), s);
}

test('paste types the clipboard into the answer: each paste key and the menu, one line, 80 at most', async () => {
  const page = await openPage(session.browser, session.server.url, { permissions: ['clipboard-read', 'clipboard-write'] });
  const x100 = 'x'.repeat(100);
  // Each row: how the clipboard is pasted, what it holds, the answer it makes.
  const rows = [
    { how: 'Control+V', clip: 'Morvane\nsecond line', answer: 'Morvane' },
    { how: 'Shift+Insert', clip: 'Jos\u00e9 Ruiz\u{1F600}!', answer: 'Jos\u00e9 Ruiz!' },
    { how: 'Meta+V', clip: 'ref-one\r\nref-two', answer: 'ref-one' },
    { how: 'menu', clip: 'from the menu', answer: 'from the menu' },
    { how: 'Control+V', before: 'ab', clip: x100, answer: 'ab' + 'x'.repeat(78) },
    { how: 'Control+V', before: 'z', clip: '\nnothing', answer: 'z' },
  ];
  const steps = [];
  for (const r of rows) {
    if (r.before) {
      await page.keyboard.type(r.before);
      await answerReads(page, r.before);
    }
    await clip(page, r.clip);
    if (r.how === 'menu') {
      // What the context menu's Paste sends to the focused box; the page
      // reads it and lets the paste happen.
      const cancelled = await page.evaluate(t => {
        const data = new DataTransfer();
        data.setData('text/plain', t);
        return !document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, r.clip);
      assert.equal(cancelled, false, 'the page cancelled the paste');
    } else {
      await page.keyboard.press(r.how);
    }
    await answerReads(page, r.answer);
    await page.keyboard.press('Enter');
    steps.push(text(r.answer), ENTER);
  }
  // Cmd with a letter types nothing; the browser keeps it.
  await page.keyboard.press('Meta+r');
  await page.keyboard.press('Meta+c');
  await page.keyboard.type('k');
  await answerReads(page, 'k');
  steps.push(text('k'));
  await play(page, Array(4).fill(ENTER));
  steps.push(...Array(4).fill(ENTER));
  const file = await saveWith(page, 'q');

  const ref = runHeadless([...scriptOf(steps), 'key 113']);
  assert.equal(ref.status, 0, ref.stderr);
  assert.equal(file.toString('latin1'), ref.file.toString('latin1'));
  assert.ok(file.includes(Buffer.from('Real Name:Jos\x82 Ruiz!\r\n', 'latin1')));
  assert.ok(!file.includes(0x16), 'Ctrl+V stored SYN');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('browser keys go to the browser; Tab, Esc and Ctrl+letters stay data; on the closing screen any key saves', async () => {
  const page = await openPage(session.browser, session.server.url);
  await page.keyboard.type('a');
  await answerReads(page, 'a');
  // Listened to right after the page's own handler: whether the page kept the key.
  await page.evaluate(() => {
    window.kept = [];
    window.addEventListener('keydown', e => {
      if (!/^(Control|Alt|Shift)/.test(e.code))
        window.kept.push([e.code, e.defaultPrevented]);
    }, true);
  });
  const browserKeys = ['F5', 'F6', 'F11', 'F12', 'Control+Equal', 'Control+Minus', 'Control+0', 'Control+l', 'Alt+d', 'Control+Shift+Equal'];
  for (const k of browserKeys)
    await page.keyboard.press(k);
  const dataKeys = [press('Tab', 9), press('Escape', 27), press('Control+k', 11), text('b')];
  await play(page, dataKeys);
  await answerReads(page, 'a\u25CB\u2190\u2642b');
  const kept = await page.evaluate(() => window.kept);
  assert.deepEqual(kept.slice(0, browserKeys.length).map(([, prevented]) => prevented), browserKeys.map(() => false), JSON.stringify(kept));
  assert.deepEqual(kept.slice(browserKeys.length).map(([, prevented]) => prevented), [true, true, true, true], JSON.stringify(kept));

  await play(page, Array(10).fill(ENTER));
  const file = await saveWith(page, 'F5');
  const ref = runHeadless([...scriptOf([text('a'), ...dataKeys]), ...scriptOf(Array(10).fill(ENTER)), 'key 0']);
  assert.equal(file.toString('latin1'), ref.file.toString('latin1'));
  assert.ok(file.toString('latin1').startsWith('Handle:a\t\x1B\x0Bb\r\n'));
  assert.deepEqual((await page.evaluate(() => window.kept)).at(-1), ['F5', true]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('focus lost and regained: composed text still arrives; a touch keyboard\'s Backspace and Enter work', async () => {
  const page = await openPage(session.browser, session.server.url);
  await page.keyboard.type('ab');
  // A click beside the screen, then text as an input method commits it.
  const status = await page.locator('#status').boundingBox();
  await page.mouse.click(status.x + 2, status.y + 2);
  await page.waitForFunction(() => document.activeElement.id === 'keys', null, { timeout: 3000 });
  await page.keyboard.insertText('\u00f1');
  await answerReads(page, 'ab\u00f1');
  // The focus taken away by the page's own script comes back too.
  await page.evaluate(() => document.activeElement.blur());
  await page.waitForFunction(() => document.activeElement.id === 'keys', null, { timeout: 3000 });
  await page.keyboard.insertText('c');
  await answerReads(page, 'ab\u00f1c');
  // A touch keyboard: its keys say 229, the effect comes as beforeinput.
  const touch = inputType => page.evaluate(type => {
    const box = document.getElementById('keys');
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 229, bubbles: true, cancelable: true }));
    box.dispatchEvent(new InputEvent('beforeinput', { inputType: type, bubbles: true, cancelable: true }));
    box.dispatchEvent(new KeyboardEvent('keyup', { key: 'Unidentified', keyCode: 229, bubbles: true, cancelable: true }));
  }, inputType);
  await touch('deleteContentBackward');
  await answerReads(page, 'ab\u00f1');
  // Composed text counts once, though a browser may repeat it after compositionend.
  await page.evaluate(() => {
    const box = document.getElementById('keys');
    box.dispatchEvent(new CompositionEvent('compositionend', { data: '\u00e9', bubbles: true }));
    box.dispatchEvent(new InputEvent('input', { inputType: 'insertCompositionText', data: '\u00e9', bubbles: true }));
  });
  await answerReads(page, 'ab\u00f1\u00e9');
  await touch('deleteContentBackward');
  await answerReads(page, 'ab\u00f1');
  await touch('insertLineBreak');
  await page.waitForFunction(() => document.getElementById('question').textContent === 'Real Name:');
  const box = await page.evaluate(() => {
    const k = document.getElementById('keys');
    return { font: getComputedStyle(k).fontSize, inputmode: k.inputMode, hint: k.enterKeyHint };
  });
  assert.deepEqual(box, { font: '16px', inputmode: 'text', hint: 'next' });
  assert.match(await page.locator('#status').innerText(), /Tap the screen/);
  await play(page, Array(9).fill(ENTER));
  const file = await saveWith(page, 'Enter');
  assert.ok(file.toString('latin1').startsWith('Handle:ab\xA4\r\nReal Name:\r\n'), JSON.stringify(file.toString('latin1')));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
