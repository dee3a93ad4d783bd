// The web display's page side: the canvas, the page's keys, and the waits
// that give the browser its event loop back while the program waits.
mergeInto(LibraryManager.library, {
  $velkWeb: {
    ctx: null,
    image: null,
    wake: null,     // ends the current wait, if the program is waiting
    running: false, // keys belong to the program only while it runs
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

  web_open__deps: ['$velkWeb', '$velkScan'],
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

    // Whole device pixels per VGA pixel, the largest that fits, so the
    // nearest-neighbour scaling stays crisp on any devicePixelRatio.
    function fit() {
      var dpr = window.devicePixelRatio || 1;
      // Room for the page's margins and the status line below the screen.
      var w = document.documentElement.clientWidth - 16, h = window.innerHeight - 80;
      var room = Math.min(w * dpr / 640, h * dpr / 480);
      var s = Math.max(1, Math.floor(room));
      canvas.style.width = (640 * s / dpr) + 'px';
      canvas.style.height = (480 * s / dpr) + 'px';
    }
    function watchRatio() {
      matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
        .addEventListener('change', function () { fit(); watchRatio(); }, { once: true });
    }
    window.addEventListener('resize', fit);
    watchRatio();
    fit();

    // Modifier bits as the keyboard layer counts them (machine/keyboard.h).
    var SHIFT = 1, CTRL = 2, ALT = 4, ALTGR = 8, NUMLOCK = 32;
    function mods(e) {
      var state = function (k) { return e.getModifierState ? e.getModifierState(k) : false; };
      // Windows reports AltGr as Ctrl+Alt; the browser knows it is AltGr.
      if (state('AltGraph'))
        return ALTGR | (e.shiftKey ? SHIFT : 0) | (state('NumLock') ? NUMLOCK : 0);
      return (e.shiftKey ? SHIFT : 0) | (e.ctrlKey ? CTRL : 0) | (e.altKey ? ALT : 0) |
             (state('NumLock') ? NUMLOCK : 0);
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
    function wake() {
      if (velkWeb.wake)
        velkWeb.wake();
    }
    function key(e, down) {
      if (!velkWeb.running)
        return;
      var scan = velkScan[e.code] || 0;
      // Input methods and dead keys compose in the focus holder; their text
      // arrives through it, so their keys keep the browser's default.
      var composing = e.isComposing || e.keyCode === 229 || e.key === 'Dead';
      var m = mods(e);
      var chars = Array.from(e.key || '');
      // The character the key types, as text input would give it.
      var ch = down && !composing && chars.length === 1 && !(m & (CTRL | ALT)) ? chars[0].codePointAt(0) : 0;
      if (!scan && !ch && !composing)
        return;
      if (!composing) {
        e.preventDefault();
        e.stopPropagation();
      }
      if (down)
        _velk_web_key_down(scan, m, e.repeat ? 1 : 0, base(e), ch);
      else
        _velk_web_key_up(scan, m);
      wake();
    }
    // Text that comes with no key of its own: input methods, dead keys,
    // on-screen keyboards. It arrives in the focus holder, which stays empty.
    function text(str) {
      for (var c of Array.from(str || ''))
        _velk_web_text(c.codePointAt(0));
      wake();
    }
    window.addEventListener('keydown', function (e) { key(e, true); }, true);
    window.addEventListener('keyup', function (e) { key(e, false); }, true);
    var holder = Module['keyTarget'];
    if (holder) {
      holder.addEventListener('input', function (e) {
        if (velkWeb.running && !e.isComposing && e.data)
          text(e.data);
        holder.value = '';
      });
      holder.addEventListener('compositionend', function (e) {
        if (velkWeb.running)
          text(e.data);
        holder.value = '';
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

  // Sleeps until a key arrives, or also until the next frame is due.
  web_sleep__deps: ['$velkWeb'],
  web_sleep: function (until_frame) {
    return Asyncify.handleSleep(function (wakeUp) {
      var frame = 0;
      velkWeb.wake = function () {
        velkWeb.wake = null;
        if (frame)
          cancelAnimationFrame(frame);
        try {
          wakeUp();
        } catch (e) {
          // The program ended during this wake; the page learns it through onExit.
          if (!(e instanceof ExitStatus))
            throw e;
        }
      };
      if (until_frame)
        frame = requestAnimationFrame(function () { frame = 0; velkWeb.wake(); });
    });
  },
});
