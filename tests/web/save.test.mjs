// Handing over VELK.APP: through the browser's save dialog where it offers
// one, by a tap or the Save button on touch screens; and the question and
// answer in readable letters where the screen is drawn small.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSession, openPage, runHeadless, saveWith, answerReads, play, scriptOf, text, ENTER } from './lib.mjs';

const session = sharedSession();
const steps = [text('Morvane'), ENTER, text('Ana'), ENTER, ...Array(8).fill(ENTER)];

// Stands in for the browser's save dialog: records what it was asked, writes
// what it is given; the first one is cancelled.
function picker() {
  window.picked = [];
  window.showSaveFilePicker = async options => {
    window.picked.push(options);
    if (window.picked.length === 1)
      throw new DOMException('The user aborted a request.', 'AbortError');
    return {
      name: options.suggestedName,
      createWritable: async () => ({
        write: async blob => { window.written = [...new Uint8Array(await blob.arrayBuffer())]; },
        close: async () => { window.finishedWriting = true; },
      }),
    };
  };
}

test('where the browser has a save dialog it proposes VELK.APP; cancelled, a button asks again, and leaving warns meanwhile', async () => {
  const page = await openPage(session.browser, session.server.url, { picker });
  await play(page, steps);
  await page.waitForFunction(() => Module._velk_web_waiting_key() === 1);
  await page.keyboard.press('x');
  await page.waitForFunction(() => window.velkDone);
  assert.equal(await page.locator('#status').innerText(), 'VELK.APP is not saved yet. Save VELK.APP Start again');
  assert.equal(await page.evaluate(() => window.velkDone.saved), false);
  let asked = false;
  page.once('dialog', d => { asked = d.type() === 'beforeunload'; d.dismiss(); });
  await page.close({ runBeforeUnload: true });
  await page.waitForFunction(() => true);
  assert.deepEqual([asked, page.isClosed()], [true, false]);

  await page.getByRole('button', { name: 'Save VELK.APP' }).click();
  await page.waitForFunction(() => window.finishedWriting);
  const got = await page.evaluate(() => ({ picked: window.picked, written: window.written, done: window.velkDone }));
  assert.deepEqual(got.picked, [{ suggestedName: 'VELK.APP' }, { suggestedName: 'VELK.APP' }]);
  assert.deepEqual(got.done, { status: 0, saved: true });
  const ref = runHeadless([...scriptOf(steps), 'key 120']);
  assert.ok(Buffer.from(got.written).equals(ref.file), 'the saved file differs from the headless program\'s');
  assert.equal(await page.locator('#status').innerText(), 'Your application was saved as VELK.APP. Start again');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// A tap mid-form, which the page's hint advises when keys seem lost, types
// nothing: only on the closing screen is it the key that saves.
test('on a touch screen the closing screen saves with a tap or with its Save button, and a tap before it types nothing', async t => {
  const ways = [
    ['a tap on the screen', page => page.locator('#keys').tap()],
    ['the Save button', page => page.getByRole('button', { name: 'Save VELK.APP' }).tap()],
  ];
  const ref = runHeadless([...scriptOf(steps), 'key 13']);
  for (const [what, how] of ways) {
    await t.test(what, async () => {
      const page = await openPage(session.browser, session.server.url, { touch: true });
      await play(page, [text('Morvan')]);
      await answerReads(page, 'Morvan');
      await page.locator('#keys').tap();
      await play(page, [text('e')]);
      await page.waitForFunction(() => document.getElementById('answer').textContent !== 'Morvan');
      assert.equal(await page.locator('#answer').textContent(), 'Morvane', 'the tap ended the answer');
      await play(page, steps.slice(1));
      const file = await saveWith(page, how);
      assert.ok(file.equals(ref.file), 'the file differs from the headless program\'s');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  }
});

test('where the screen is drawn below its size, its question and answer are shown below it in readable letters', async t => {
  const layouts = [
    { what: 'a phone', viewport: { width: 390, height: 844 }, scale: 3, readable: true },
    { what: 'a phone on its side', viewport: { width: 844, height: 390 }, scale: 3, readable: true },
    { what: 'a desktop window', viewport: { width: 1280, height: 800 }, scale: 1, readable: false },
  ];
  for (const l of layouts) {
    await t.test(l.what, async () => {
      const page = await openPage(session.browser, session.server.url, { viewport: l.viewport, scale: l.scale });
      await play(page, [text('Morvane')]);
      await answerReads(page, 'Morvane');
      const seen = await page.evaluate(() => {
        const box = id => document.getElementById(id).getBoundingClientRect();
        return {
          screen: box('screen').width, bottom: box('screen').bottom,
          question: box('question'), answer: box('answer'),
          size: parseFloat(getComputedStyle(document.getElementById('question')).fontSize),
          words: [document.getElementById('question').innerText, document.getElementById('answer').innerText],
        };
      });
      assert.equal(seen.screen < 640, l.readable, `the screen is ${seen.screen} px wide`);
      if (l.readable) {
        assert.deepEqual(seen.words, ['Handle:', 'Morvane']);
        assert.ok(seen.size >= 16, `${seen.size} px letters`);
        assert.ok(seen.question.top >= seen.bottom && seen.answer.width > 100, JSON.stringify(seen));
      } else {
        assert.ok(seen.question.width <= 1 && seen.answer.width <= 1, JSON.stringify(seen));
      }
      await page.context().close();
    });
  }
});
