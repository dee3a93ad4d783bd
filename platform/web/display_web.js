// The web display's page side: the canvas and its fit, the page's keys, text
// and pastes, what the screen says for assistive technology, and the waits
// that give the browser its event loop back while the program waits.
mergeInto(LibraryManager.library, {
  $velkWeb: {
    ctx: null,
    image: null,
    wake: null,     // ends the current wait, if the program is waiting
    running: false, // keys belong to the program only while it runs
    closing: false, // the closing screen is up: any key saves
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


  web_open__deps: ['$velkWeb', '$velkScan', 'malloc', 'free'],
  web_open: function (pixels) {
    var canvas = Module['canvas'];
    if (!canvas || !canvas.getContext)
      return 0;
    var ctx = canvas.getContext('2d', { alpha: false });
    if (!ctx)
      return 0;
    canvas.width = 640;
    canvas.height = 480;
    velkWeb.ctx = ctx;
    // The pixels stay where they are: the module's memory never grows.
    velkWeb.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4), 640, 480);

    // Whole device pixels per VGA pixel while that fills at least 3/4 of the
    // room: crisp, and only VGA colours. Below that (phones, small windows)
    // the largest 4:3 fit, still nearest neighbour. Either way the screen
    // starts and ends on whole device pixels, so no edge is blended. The
    // page keeps Module.reserve CSS pixels below the screen.
    function fit() {
      var dpr = window.devicePixelRatio || 1;
      var gap = Math.round((Module['gap'] || 0) * dpr);
      var wDev = Math.floor(document.documentElement.clientWidth * dpr);
      var hDev = Math.floor(Math.max(0, window.innerHeight - (Module['reserve'] || 0)) * dpr) - gap;
      var s = Math.floor(Math.min(wDev / 640, hDev / 480));
      var fitW = Math.max(4, Math.min(wDev, Math.floor(hDev * 4 / 3)));
      var w = fitW, h = Math.floor(fitW * 3 / 4);
      if (s >= 1 && 4 * 640 * s >= 3 * fitW)
        w = 640 * s, h = 480 * s;
      var frame = canvas.parentElement;
      frame.style.marginLeft = Math.max(0, Math.floor((wDev - w) / 2)) / dpr + 'px';
      frame.style.marginTop = gap / dpr + 'px';
      canvas.style.width = w / dpr + 'px';
      canvas.style.height = h / dpr + 'px';
    }
    function watchRatio() {
      matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
        .addEventListener('change', function () { fit(); watchRatio(); }, { once: true });
    }
    window.addEventListener('resize', fit);
    watchRatio();
    fit();

    // Modifier bits as the keyboard layer counts them (machine/keyboard.h).
    var SHIFT = 1, CTRL = 2, ALT = 4, ALTGR = 8, NUMLOCK = 32, META = 64;
    function mods(e) {
      var state = function (k) { return e.getModifierState ? e.getModifierState(k) : false; };
      var common = (e.shiftKey ? SHIFT : 0) | (e.metaKey ? META : 0) | (state('NumLock') ? NUMLOCK : 0);
      // Windows reports AltGr as Ctrl+Alt; the browser knows it is AltGr.
      if (state('AltGraph'))
        return ALTGR | common;
      return common | (e.ctrlKey ? CTRL : 0) | (e.altKey ? ALT : 0);
    }
    // The character a key types without modifiers, for Ctrl+letter on any layout.
    var layout = null;
    if (navigator.keyboard && navigator.keyboard.getLayoutMap)
      navigator.keyboard.getLayoutMap().then(function (m) { layout = m; }, function () {});
    function base(e) {
      var c = layout && layout.get(e.code);
      if (!c) {
        var k = Array.from(e.key || '');
        c = k.length === 1 && (!e.shiftKey || k[0].toLowerCase() !== k[0]) ? k[0].toLowerCase() : '';
      }
      return c && Array.from(c).length === 1 ? c.codePointAt(0) : 0;
    }
    // Keys the browser needs that type nothing: reload, the address bar and
    // the browser's other parts, full screen, developer tools, zoom. On the
    // closing screen any key saves, these too.
    function forBrowser(e, m) {
      if (velkWeb.closing)
        return false;
      if (/^F(5|6|11|12)$/.test(e.code))
        return true;
      var held = m & (CTRL | ALT | ALTGR), c = String.fromCodePoint(base(e));
      if (held === CTRL)
        return /^[-=+0l]$/.test(c) || /^[-=+0]$/.test(e.key) || /^Numpad(Add|Subtract|0)$/.test(e.code);
      return held === ALT && c === 'd';
    }
    function wake() {
      if (velkWeb.wake)
        velkWeb.wake();
    }
    var holder = Module['keyTarget'];
    function key(e, down) {
      if (!velkWeb.running)
        return;
      // Text that composes (input methods, on-screen keyboards) arrives in
      // the focus holder, wherever the focus went.
      if (holder && down && document.activeElement !== holder && isPage(document.activeElement))
        holder.focus({ preventScroll: true });
      var m = mods(e);
      if (forBrowser(e, m))
        return;
      var scan = velkScan[e.code] || 0;
      // Input methods and dead keys compose in the focus holder; their text
      // arrives through it, so their keys keep the browser's default.
      var composing = e.isComposing || e.keyCode === 229 || e.key === 'Dead';
      var chars = Array.from(e.key || '');
      // The character the key types, as text input would give it.
      var ch = down && !composing && chars.length === 1 && !(m & (CTRL | ALT | META)) ? chars[0].codePointAt(0) : 0;
      if (!scan && !ch && !composing)
        return;
      // Cmd combinations stay the browser's; the program gets nothing from them.
      var own = !composing && !(m & META);
      if (down && _velk_web_key_down(scan, m, e.repeat ? 1 : 0, base(e), ch)) {
        // A paste key: the browser's paste follows as a paste event, or,
        // where it has none for this key, the clipboard is read.
        own = false;
        pasteDue = setTimeout(readClipboard, 100);
      } else if (!down) {
        _velk_web_key_up(scan, m);
      }
      if (own) {
        e.preventDefault();
        e.stopPropagation();
      }
      wake();
    }
    function isPage(el) {
      return !el || el === document.body || el === document.documentElement;
    }
    // Text that comes with no key of its own: input methods, dead keys,
    // on-screen keyboards. It arrives in the focus holder, which stays empty.
    function text(str) {
      for (var c of Array.from(str || ''))
        _velk_web_text(c.codePointAt(0));
      wake();
    }
    // A key pressed and let go, for touch keyboards that send only its effect.
    function tap(scan) {
      _velk_web_key_down(scan, 0, 0, 0, 0);
      _velk_web_key_up(scan, 0);
      wake();
    }
    var pasteDue = 0, reading = false;
    function paste(str) {
      // A bound only: the keyboard layer keeps what one answer takes.
      str = String(str || '').slice(0, 4096);
      var n = lengthBytesUTF8(str) + 1, p = _malloc(n);
      if (!p)
        return;
      stringToUTF8(str, p, n);
      _velk_web_paste(p);
      _free(p);
      wake();
    }
    function readClipboard() {
      pasteDue = 0;
      if (!navigator.clipboard || !navigator.clipboard.readText)
        return;
      reading = true;
      navigator.clipboard.readText().then(function (t) {
        reading = false;
        if (velkWeb.running)
          paste(t);
      }, function () { reading = false; });
    }
    document.addEventListener('paste', function (e) {
      if (!velkWeb.running)
        return;
      e.preventDefault();
      // A late paste event while the clipboard is being read brings the same text.
      if (reading)
        return;
      clearTimeout(pasteDue);
      pasteDue = 0;
      paste(e.clipboardData ? e.clipboardData.getData('text/plain') : '');
    }, true);
    window.addEventListener('keydown', function (e) { key(e, true); }, true);
    window.addEventListener('keyup', function (e) { key(e, false); }, true);
    if (holder) {
      holder.addEventListener('beforeinput', function (e) {
        if (!velkWeb.running)
          return;
        // A touch keyboard's Backspace and Enter, sent as their effect on
        // the text (their key, if any, says 229).
        var scan = e.inputType === 'deleteContentBackward' ? 0x0E :
                   e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph' ? 0x1C : 0;
        if (scan) {
          e.preventDefault();
          tap(scan);
        }
      });
      holder.addEventListener('input', function (e) {
        // Composed text comes whole at compositionend (some browsers repeat it
        // here as insertCompositionText); a replacement would retype a word.
        if (velkWeb.running && !e.isComposing && e.data && (e.inputType || 'insertText') === 'insertText')
          text(e.data);
        if (!e.isComposing)
          holder.value = '';
      });
      holder.addEventListener('compositionend', function (e) {
        if (velkWeb.running)
          text(e.data);
        holder.value = '';
      });
      // A click beside the screen leaves the focus nowhere; it comes back
      // to the holder, so composed text is not lost.
      holder.addEventListener('blur', function () {
        setTimeout(function () {
          if (velkWeb.running && document.hasFocus() && isPage(document.activeElement))
            holder.focus({ preventScroll: true });
        }, 0);
      });
    }
    // A lost focus drops held modifiers, as releasing them would.
    window.addEventListener('blur', function () {
      if (velkWeb.running)
        _velk_web_blur();
    });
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
