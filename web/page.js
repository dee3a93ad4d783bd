// The page around the program: what the status line says, the reader's
// text, the file handed over at the end, and failures to load or start told
// in plain words with a way to try again. The module's half of the page is
// platform/web/display_web.js.
'use strict';
var $ = function (id) { return document.getElementById(id); };
var statusBox = $('status'), outputBox = $('output'), keys = $('keys'), screen = $('screen');
var output = '';
$('stalled').remove();

// The status line: a sentence, then its buttons and links, each [label, action or href].
function say(sentence, actions) {
  statusBox.textContent = sentence;
  for (var a of actions || []) {
    var el;
    if (typeof a[1] === 'function') {
      el = document.createElement('button');
      el.type = 'button';
      el.addEventListener('click', a[1]);
    } else {
      el = document.createElement('a');
      el.href = a[1];
      el.download = 'VELK.APP';
    }
    el.textContent = a[0];
    el.id = a[2] || '';
    statusBox.append(' ', el);
  }
}

// Leaving asks first while typed answers are not saved yet.
var typed = false, saved = false;
window.addEventListener('beforeunload', function (e) {
  if (typed && !saved) {
    e.preventDefault();
    e.returnValue = '';
  }
});
function startAgain() {
  typed = false;
  keep('');
  location.reload();
}
var AGAIN = ['Start again', startAgain, 'again'];

// The answers typed so far stay on this device, in the page's own storage,
// until VELK.APP is handed over or the user starts again, so that a reload
// or a closed tab loses nothing; the next visit offers to go on.
var KEPT = 'velk-answers', offered = null;
function keep(keys) {
  try {
    if (keys)
      localStorage.setItem(KEPT, keys);
    else
      localStorage.removeItem(KEPT);
  } catch (e) {
    // Storage refused (private windows, full): the page goes on without it.
  }
}
// The program took keys: the answers they leave. Typing instead of
// answering the offer starts again.
function kept(keys) {
  if (offered !== null) {
    if (!keys)
      return;
    offered = null;
    say(HINT);
  }
  keep(keys);
}
// Read while the loader is still on its way, not when the program starts.
try {
  offered = localStorage.getItem(KEPT);
} catch (e) {
  offered = null;
}
function offer() {
  if (!offered)
    return say(HINT);
  var answer = function (goOn) {
    return function () {
      if (goOn)
        Module.retype(offered);
      else
        keep('');
      offered = null;
      say(HINT);
      keys.focus();
    };
  };
  say('Your answers from last time are kept on this device.',
      [['Go on', answer(true), 'resume'], ['Start again', answer(false), 'fresh']]);
}

// Control codes as a screen reader should say them; the screen shows them as
// code page 437's pictures, which is what the program's text holds.
var CONTROL = '\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C' +
              '\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC';
var NAMED = { 9: 'tab', 27: 'escape', 28: 'control backslash', 29: 'control right bracket', 30: 'control caret',
              31: 'control underscore', 127: 'delete' };
function controlName(c) {
  var code = c === '\u2302' ? 127 : CONTROL.indexOf(c) + 1;
  if (code <= 0)
    return null;
  return NAMED[code] || 'control ' + String.fromCharCode(64 + code);
}
// The text as the screen shows it, each control code named for the reader.
function show(id, text) {
  var el = $(id);
  el.textContent = '';
  var plain = '';
  for (var c of Array.from(text)) {
    var name = controlName(c);
    if (!name) {
      plain += c;
      continue;
    }
    el.append(plain);
    plain = '';
    var glyph = document.createElement('span');
    glyph.setAttribute('aria-hidden', 'true');
    glyph.textContent = c;
    var said = document.createElement('span');
    said.className = 'unseen';
    said.textContent = ' ' + name + ' ';
    el.append(glyph, said);
  }
  el.append(plain);
  el.hidden = text === '';
}

// One line where the window is wide enough for the screen to be bound by its height.
var HINT = 'Enter ends each answer; Tab and Esc are typed, so F6 or Ctrl+L leaves the page. Keys lost? Tap the screen.';

// What the program drew: 0 the title, 1 a question, 2 its answer so far,
// 3 a line of the closing screen.
var questions = 0, closing = false;
function said(what, text) {
  if (what === 0) {
    screen.setAttribute('aria-label', text);
  } else if (what === 1) {
    questions++;
    typed = typed || questions > 1;
    show('question', text);
    show('answer', '');
    keys.setAttribute('aria-label', text);
  } else if (what === 2) {
    typed = typed || text !== '';
    show('answer', text);
  } else if (what === 3) {
    if (!closing) {
      closing = true;
      show('question', '');
      show('answer', '');
      keys.setAttribute('aria-label', 'Any key or a tap saves VELK.APP');
      keys.setAttribute('enterkeyhint', 'done');
      say('Press any key or tap the screen to save VELK.APP.', [['Save VELK.APP', function () { Module.save(); }, 'save']]);
    }
    var line = document.createElement('p');
    line.textContent = text;
    $('closing').appendChild(line);
    screen.setAttribute('aria-label', $('closing').innerText.replace(/\s+/g, ' ').trim());
  }
}

// The application file, where the user chooses where the browser offers a
// save dialog, else as a download.
function done(status, isSaved) {
  saved = isSaved;
  if (isSaved)
    keep('');
  window.velkDone = { status: status, saved: isSaved };
}
function pick(file) {
  say('Choose where to save VELK.APP.');
  window.showSaveFilePicker({ suggestedName: 'VELK.APP' }).then(function (handle) {
    return handle.createWritable().then(function (out) {
      return out.write(file).then(function () { return out.close(); });
    }).then(function () {
      say('Your application was saved as ' + handle.name + '.', [AGAIN]);
      done(0, true);
    });
  }).catch(function () {
    // Cancelled, or refused: the file waits for a button.
    say('VELK.APP is not saved yet.', [['Save VELK.APP', function () { pick(file); }, 'save'], AGAIN]);
    done(0, false);
  });
}
function download(file) {
  say('Your application was saved to your downloads as VELK.APP (your browser may add a number).',
      [['Download VELK.APP', URL.createObjectURL(file), 'download'], AGAIN]);
  $('download').click();
  done(0, true);
}

// After the run: hand over the application file, or show why there is none.
function finished(status) {
  var bytes = null;
  try {
    if (status === 0)
      bytes = Module.FS.readFile('/VELK.APP');
  } catch (e) {
    bytes = null;
  }
  outputBox.textContent = output;
  keys.hidden = true;
  if (!bytes) {
    say('The generator stopped without saving an application.', [AGAIN]);
    done(status, false);
    return;
  }
  var file = new Blob([bytes], { type: 'application/octet-stream' });
  if (window.showSaveFilePicker)
    pick(file);
  else
    download(file);
}

// A failure to load or start, in one sentence, and a way to try again.
var failed = false;
function fail(sentence) {
  if (failed)
    return;
  failed = true;
  outputBox.textContent = output;
  keys.hidden = true;
  say(sentence, [['Retry', function () { location.reload(); }, 'retry']]);
  window.velkDone = { status: -1, saved: false, failure: sentence };
}
function fetchFailure(status) {
  if (!status)
    return 'The generator could not be loaded: the connection to the site failed.';
  if (status === 404 || status === 410)
    return 'The generator could not be loaded: the site no longer has its files (error ' + status + ').';
  return 'The generator could not be loaded: the site answered with error ' + status + '.';
}
function startFailure(e) {
  if (e instanceof RangeError)
    return 'The generator could not start: the browser could not give it the memory it needs.';
  if (e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError)
    return 'The generator could not start: its program file is damaged or this browser cannot run it.';
  return 'The generator could not start.';
}
// The loader is a script of the page: its request fails without a reason,
// which asking again gives.
document.addEventListener('error', function (e) {
  var el = e.target;
  if (!el || el.tagName !== 'SCRIPT')
    return;
  fetch(el.src, { cache: 'no-store' }).then(function (r) {
    fail(fetchFailure(r.ok ? 0 : r.status));
  }, function () { fail(fetchFailure(0)); });
}, true);

// Installs the page for offline use, once it runs and has loaded, so that
// registering takes nothing from the program's first frame.
function keepOffline() {
  if (!('serviceWorker' in navigator))
    return;
  var register = function () { navigator.serviceWorker.register('sw.js').catch(function () {}); };
  if (document.readyState === 'complete')
    register();
  else
    window.addEventListener('load', register, { once: true });
}

// The module is compiled from the page's head (early.js); where that script
// did not arrive, asking for it again gives the reason.
var compiled = typeof velkCompiled !== 'undefined' ? velkCompiled :
  fetch(document.querySelector('head script').src, { cache: 'no-store' }).then(function (r) {
    throw { status: r.ok ? 0 : r.status };
  }, function () {
    throw { status: 0 };
  });
compiled.catch(function () {});

var Module = {
  canvas: screen,
  keyTarget: keys,
  gap: 8,
  // Room below the screen for one line of status (the hint is one line
  // where the window is wide enough for its height to bind the screen).
  reserve: 48,
  said: said,
  kept: kept,
  // The module is fetched and compiled above, so that each way it can fail
  // is told apart.
  instantiateWasm: function (imports, receive) {
    compiled.then(function (module) {
      return WebAssembly.instantiate(module, imports).then(function (instance) {
        return { instance: instance, module: module };
      });
    }).then(function (made) {
      // The program starts inside; an early exit ends it through onExit.
      try {
        receive(made.instance, made.module);
      } catch (e) {
        if (!(e && e.name === 'ExitStatus') && e !== 'unwind')
          throw e;
      }
    }).catch(function (why) {
      fail(why && 'status' in why ? fetchFailure(why.status) : startFailure(why));
    });
    return {};
  },
  print: function (text) { output += text + '\n'; },
  printErr: function (text) { console.warn(text); },
  onRuntimeInitialized: function () {
    offer();
    keepOffline();
  },
  onExit: finished,
  // The loader stops the program by throwing. main also returns to it when
  // it first waits for the page's events, which stops nothing: no throw
  // then, which would delay the first frame.
  quit: function (status, toThrow) {
    if (!(Module.asleep && Module.asleep()))
      throw toThrow;
  },
  onAbort: function () {
    fail(Module.calledRun ? 'The generator stopped on an internal error.' : 'The generator could not start.');
  },
  preRun: [function () {
    if (window.velkBeforeRun)
      window.velkBeforeRun(Module);
  }],
};
