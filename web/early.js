// Runs in the page's head: the module's bytes, already asked for by the
// preload, are compiled as they arrive while the rest of the page loads.
// page.js hands the compiled module to the loader and tells its failures.
'use strict';
var velkCompiled = fetch('velk.wasm', { credentials: 'same-origin' }).then(function (r) {
  if (!r.ok)
    throw { status: r.status };
  if (/^application\/wasm\b/.test(r.headers.get('Content-Type') || ''))
    return WebAssembly.compileStreaming(r);
  return r.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
}, function () {
  throw { status: 0 };
});
// Its failure is told once the loader runs, which may be later.
velkCompiled.catch(function () {});
