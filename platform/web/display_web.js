// The web display's page side: the canvas and its place, the page's keys,
// text and pastes, what the screen says for assistive technology, and the
// waits that give the browser its event loop back while the program waits.
// web_open puts the parts together.
mergeInto(LibraryManager.library, {
  $velkWeb: {
    ctx: null,
    image: null,    // what the canvas holds: the picture, or fitted, the screen's device pixels
    pixels: 0,      // the picture's own 640 x 480
    wake: null,     // ends the current wait, if the program is waiting
    running: false, // keys belong to the program only while it runs
    closing: false, // the closing screen is up: any key saves
    given: false,   // keys came since the program last waited
    presented: false, // the canvas holds the program's picture
  },

  // PC scan codes (set 1) by KeyboardEvent.code; 0xE0nn for the grey keys.
  $velkScan: {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
    Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
    Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
    KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
    BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20,
    KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
    Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A, Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D,
    KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
    Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
    CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41,
    F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
    Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C,
    Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51,
    Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
    NumpadEnter: 0xE01C, ControlRight: 0xE01D, NumpadDivide: 0xE035, PrintScreen: 0xE037,
    AltRight: 0xE038, Pause: 0xE046, Home: 0xE047, ArrowUp: 0xE048, PageUp: 0xE049,
    ArrowLeft: 0xE04B, ArrowRight: 0xE04D, End: 0xE04F, ArrowDown: 0xE050, PageDown: 0xE051,
    Insert: 0xE052, Delete: 0xE053, MetaLeft: 0xE05B, MetaRight: 0xE05C, ContextMenu: 0xE05D,
  },


  // Where the screen goes: picture::place's rule (the module's, as every
  // display has it) in the room the page leaves it, counted in device
  // pixels, so the screen starts and ends on whole ones. At a whole scale
  // the canvas is the picture, which the browser scales by nearest
  // neighbours; fitted between whole scales it has the screen's device
  // pixels, which the module draws as the windows do (sharp pixels, only
  // their edges blended). The page reserves the box before the module runs;
  // this only sizes the screen inside it and shows it.
  $velkFit__deps: ['$velkWeb'],
  $velkFit: {
    frame: null,
    place: function () {
      var frame = velkFit.frame, box = frame.parentElement;
      var dpr = window.devicePixelRatio || 1;
      var gap = Math.round((Module['gap'] || 0) * dpr);
      var wDev = Math.floor(document.documentElement.clientWidth * dpr);
      var hDev = Math.floor(Math.max(0, window.innerHeight - (Module['reserve'] || 0)) * dpr) - gap;
      var p = _velk_web_place(wDev, hDev) >> 2;
      var x = HEAP32[p], w = HEAP32[p + 2], h = HEAP32[p + 3];
      var fit = HEAP32[p + 4] ? _velk_web_fit(0, 0) : _velk_web_fit(w, h), canvas = velkWeb.ctx.canvas;
      if (!fit)
        w = 640, h = 480;
      if (velkWeb.image.data.byteOffset !== (fit || velkWeb.pixels) || canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
        velkWeb.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, fit || velkWeb.pixels, w * h * 4), w, h);
        // Before the program's first frame, which paints it all, the canvas shows nothing of it.
        if (velkWeb.presented)
          velkWeb.ctx.putImageData(velkWeb.image, 0, 0);
      }
      w = HEAP32[p + 2], h = HEAP32[p + 3];
      // The box may start between device pixels; the screen then starts on the next one.
      var top = box.getBoundingClientRect().top + window.scrollY;
      frame.style.left = x / dpr + 'px';
      frame.style.top = (Math.ceil(top * dpr - 0.01) / dpr - top) + 'px';
      frame.style.width = w / dpr + 'px';
      frame.style.height = h / dpr + 'px';
      frame.style.visibility = 'visible';
      // Below its natural size the screen's text is too small to read, so
      // the page shows it in its own.
      document.documentElement.classList.toggle('small-screen', w / dpr < 640);
    },
    watch: function (canvas) {
      velkFit.frame = canvas.parentElement;
      function ratio() {
        matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
          .addEventListener('change', function () { velkFit.place(); ratio(); }, { once: true });
      }
      window.addEventListener('resize', velkFit.place);
      ratio();
      velkFit.place();
    },
  },

  // Ends the program's current wait, so that what the page just handed it is
  // taken at once.
  $velkWake__deps: ['$velkWeb'],
  $velkWake: function () {
    velkWeb.given = true;
    if (velkWeb.wake)
      velkWeb.wake();
  },

  // The page's keys as the keyboard layer counts them (machine/keyboard.h).
  $velkKeys__deps: ['$velkWeb', '$velkScan', '$velkWake', '$velkPaste', '$velkHolder'],
  $velkKeys: {
    SHIFT: 1, CTRL: 2, ALT: 4, ALTGR: 8, NUMLOCK: 32, META: 64,
    layout: null,
    mods: function (e) {
      var K = velkKeys;
      var state = function (k) { return e.getModifierState ? e.getModifierState(k) : false; };
      var common = (e.shiftKey ? K.SHIFT : 0) | (e.metaKey ? K.META : 0) | (state('NumLock') ? K.NUMLOCK : 0);
      // Windows reports AltGr as Ctrl+Alt; the browser knows it is AltGr.
      if (state('AltGraph'))
        return K.ALTGR | common;
      return common | (e.ctrlKey ? K.CTRL : 0) | (e.altKey ? K.ALT : 0);
    },
    // The character a key types without modifiers, for Ctrl+letter on any layout.
    base: function (e) {
      var c = velkKeys.layout && velkKeys.layout.get(e.code);
      if (!c) {
        var k = Array.from(e.key || '');
        c = k.length === 1 && (!e.shiftKey || k[0].toLowerCase() !== k[0]) ? k[0].toLowerCase() : '';
      }
      return c && Array.from(c).length === 1 ? c.codePointAt(0) : 0;
    },
    // Keys the browser needs that type nothing: reload, the address bar and
    // the browser's other parts, full screen, developer tools, zoom. On the
    // closing screen any key saves, these too.
    forBrowser: function (e, m) {
      var K = velkKeys;
      if (velkWeb.closing)
        return false;
      if (/^F(5|6|11|12)$/.test(e.code))
        return true;
      var held = m & (K.CTRL | K.ALT | K.ALTGR), c = String.fromCodePoint(K.base(e));
      if (held === K.CTRL)
        return /^[-=+0l]$/.test(c) || /^[-=+0]$/.test(e.key) || /^Numpad(Add|Subtract|0)$/.test(e.code);
      return held === K.ALT && c === 'd';
    },
    key: function (e, down) {
      var K = velkKeys, holder = Module['keyTarget'];
      if (!velkWeb.running)
        return;
      // Text that composes (input methods, on-screen keyboards) arrives in
      // the focus holder, wherever the focus went.
      if (holder && down && document.activeElement !== holder && velkHolder.isPage(document.activeElement))
        holder.focus({ preventScroll: true });
      var m = K.mods(e);
      if (K.forBrowser(e, m))
        return;
      var scan = velkScan[e.code] || 0;
      // Input methods and dead keys compose in the focus holder; their text
      // arrives through it, so their keys keep the browser's default.
      var composing = e.isComposing || e.keyCode === 229 || e.key === 'Dead';
      var chars = Array.from(e.key || '');
      // The character the key types, as text input would give it.
      var ch = down && !composing && chars.length === 1 && !(m & (K.CTRL | K.ALT | K.META)) ? chars[0].codePointAt(0) : 0;
      if (!scan && !ch && !composing)
        return;
      // Cmd combinations stay the browser's; the program gets nothing from them.
      var own = !composing && !(m & K.META);
      if (down && _velk_web_key_down(scan, m, e.repeat ? 1 : 0, K.base(e), ch)) {
        // A paste key: the browser's paste follows.
        own = false;
        velkPaste.expect();
      } else if (!down) {
        _velk_web_key_up(scan, m);
      }
      if (own) {
        e.preventDefault();
        e.stopPropagation();
      }
      velkWake();
    },
    listen: function () {
      if (navigator.keyboard && navigator.keyboard.getLayoutMap)
        navigator.keyboard.getLayoutMap().then(function (m) { velkKeys.layout = m; }, function () {});
      window.addEventListener('keydown', function (e) { velkKeys.key(e, true); }, true);
      window.addEventListener('keyup', function (e) { velkKeys.key(e, false); }, true);
      // A lost focus drops held modifiers, as releasing them would.
      window.addEventListener('blur', function () {
        if (velkWeb.running)
          _velk_web_blur();
      });
    },
  },

  // Pastes: the browser's paste event brings the text, or, where a paste key
  // brings none, the clipboard is read. The event keeps its default, so the
  // text lands in the focus holder too, which empties itself.
  $velkPaste__deps: ['$velkWeb', '$velkWake', 'malloc', 'free'],
  $velkPaste: {
    due: 0,
    reading: false,
    give: function (str) {
      // A bound only: the keyboard layer keeps what one answer takes.
      str = String(str || '').slice(0, 4096);
      var n = lengthBytesUTF8(str) + 1, p = _malloc(n);
      if (!p)
        return;
      stringToUTF8(str, p, n);
      _velk_web_paste(p);
      _free(p);
      velkWake();
    },
    expect: function () {
      velkPaste.due = setTimeout(velkPaste.read, 100);
    },
    read: function () {
      velkPaste.due = 0;
      if (!navigator.clipboard || !navigator.clipboard.readText)
        return;
      velkPaste.reading = true;
      navigator.clipboard.readText().then(function (t) {
        velkPaste.reading = false;
        if (velkWeb.running)
          velkPaste.give(t);
      }, function () { velkPaste.reading = false; });
    },
    listen: function () {
      document.addEventListener('paste', function (e) {
        // A late paste event while the clipboard is being read brings the same text.
        if (!velkWeb.running || velkPaste.reading)
          return;
        clearTimeout(velkPaste.due);
        velkPaste.due = 0;
        velkPaste.give(e.clipboardData ? e.clipboardData.getData('text/plain') : '');
      }, true);
    },
  },

  // The focus holder: text that comes with no key of its own (input
  // methods, dead keys, on-screen keyboards) arrives in it, and it stays
  // empty. On the closing screen a tap on it is the key that saves.
  $velkHolder__deps: ['$velkWeb', '$velkWake'],
  $velkHolder: {
    isPage: function (el) {
      return !el || el === document.body || el === document.documentElement;
    },
    text: function (str) {
      for (var c of Array.from(str || ''))
        _velk_web_text(c.codePointAt(0));
      velkWake();
    },
    // A key pressed and let go, for touch keyboards that send only its effect.
    tap: function (scan) {
      _velk_web_key_down(scan, 0, 0, 0, 0);
      _velk_web_key_up(scan, 0);
      velkWake();
    },
    // Enter, the closing screen's key for a tap or the page's Save button.
    save: function () {
      if (velkWeb.running && velkWeb.closing)
        velkHolder.tap(0x1C);
    },
    listen: function (holder) {
      var H = velkHolder;
      holder.addEventListener('beforeinput', function (e) {
        if (!velkWeb.running)
          return;
        // A touch keyboard's Backspace and Enter, sent as their effect on
        // the text (their key, if any, says 229).
        var scan = e.inputType === 'deleteContentBackward' ? 0x0E :
                   e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph' ? 0x1C : 0;
        if (scan) {
          e.preventDefault();
          H.tap(scan);
        }
      });
      holder.addEventListener('input', function (e) {
        // Composed text comes whole at compositionend (some browsers repeat it
        // here as insertCompositionText); a replacement would retype a word.
        if (velkWeb.running && !e.isComposing && e.data && (e.inputType || 'insertText') === 'insertText')
          H.text(e.data);
        if (!e.isComposing)
          holder.value = '';
      });
      holder.addEventListener('compositionend', function (e) {
        if (velkWeb.running)
          H.text(e.data);
        holder.value = '';
      });
      holder.addEventListener('click', H.save);
      // A click beside the screen leaves the focus nowhere; it comes back
      // to the holder, so composed text is not lost.
      holder.addEventListener('blur', function () {
        setTimeout(function () {
          if (velkWeb.running && document.hasFocus() && H.isPage(document.activeElement))
            holder.focus({ preventScroll: true });
        }, 0);
      });
    },
  },

  web_open__deps: ['$velkWeb', '$velkFit', '$velkKeys', '$velkPaste', '$velkHolder', '$velkWake', 'malloc', 'free'],
  web_open: function (pixels) {
    var canvas = Module['canvas'], holder = Module['keyTarget'];
    var ctx = canvas && canvas.getContext && canvas.getContext('2d', { alpha: false });
    if (!ctx)
      return 0;
    canvas.width = 640;
    canvas.height = 480;
    velkWeb.ctx = ctx;
    // The pixels stay where they are: the module's memory never grows.
    velkWeb.pixels = pixels;
    velkWeb.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4), 640, 480);
    velkFit.watch(canvas);
    velkKeys.listen();
    velkPaste.listen();
    if (holder)
      velkHolder.listen(holder);
    Module['save'] = velkHolder.save;
    // Whether the program waits for the page's next event (web_sleep).
    Module['asleep'] = function () { return velkWeb.wake !== null; };
    // Kept keys (Module.kept) typed again.
    Module['retype'] = function (keys) {
      var p = _malloc(keys.length + 1);
      for (var i = 0; i < keys.length; i++)
        HEAPU8[p + i] = keys.charCodeAt(i);
      _velk_web_retype(p, keys.length);
      _free(p);
      velkWake();
    };
    velkWeb.running = true;
    (holder || canvas).focus();
    return 1;
  },

  web_close__deps: ['$velkWeb'],
  web_close: function () {
    velkWeb.running = false;
  },

  web_blit__deps: ['$velkWeb'],
  web_blit: function (x, y, w, h) {
    velkWeb.presented = true;
    velkWeb.ctx.putImageData(velkWeb.image, 0, 0, x, y, w, h);
  },

  // Text the program drew, for the page to tell assistive technology:
  // 0 the banner title, 1 a question, 2 its answer so far, 3 a closing line.
  web_said__deps: ['$velkWeb'],
  web_said: function (what, text) {
    if (what === 3)
      velkWeb.closing = true;
    if (Module['said'])
      Module['said'](what, UTF8ToString(text));
  },

  // Sleeps until a key arrives or, with ms >= 0, that many milliseconds
  // have passed. A timer, not the display's frames: the banner needs 30
  // wakes a second, and every animation frame costs the browser a paint.
  web_sleep__deps: ['$velkWeb'],
  web_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var timer = 0;
      // The program took what it was given: the page keeps the answers so
      // far, as the keys that type them (byte by byte).
      if (velkWeb.given && Module['kept']) {
        velkWeb.given = false;
        var keys = '';
        for (var p = _velk_web_answers(); HEAPU8[p]; p++)
          keys += String.fromCharCode(HEAPU8[p]);
        Module['kept'](keys);
      }
      velkWeb.wake = function () {
        velkWeb.wake = null;
        if (timer)
          clearTimeout(timer);
        try {
          wakeUp();
        } catch (e) {
          // The program ended during this wake; the page learns it through onExit.
          if (!(e instanceof ExitStatus))
            throw e;
        }
      };
      if (ms >= 0)
        timer = setTimeout(function () { timer = 0; velkWeb.wake(); }, ms);
    });
  },
});
