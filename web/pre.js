// The page's side of the game: the command line from the page's address, the data folder in
// the browser's storage, saves written through to it, log lines to the console.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  if (typeof window === 'undefined') return;   // a thread's worker: the page has set up already
  var query = new URLSearchParams(typeof location !== 'undefined' ? location.search : '');
  var args = [];
  // ?play=1045&autoplay&open=SongPanel&settings={...}: the options of the command line.
  query.forEach(function (value, key) {
    if (key === 'settings') return;
    args.push('--' + key);
    if (value !== '') args.push(value);
  });
  // The song server is this page's own origin unless the settings name another.
  var settings = { songServer: location.origin };
  if (query.has('settings')) {
    try {
      Object.assign(settings, JSON.parse(query.get('settings')));
    } catch (e) {
      console.error('velmora: ?settings= is not a JSON object: ' + e);
    }
  }
  args.push('--settings', '/page-settings.json');
  // Laid out at the page's own size; the window draws at the device pixel ratio.
  if (!query.has('size')) {
    var w = Math.max(64, Math.round(window.innerWidth)), h = Math.max(64, Math.round(window.innerHeight));
    args.push('--size', w + 'x' + h);
  }
  Module.arguments = (Module.arguments || []).concat(args);
  Module.canvas = Module.canvas || document.getElementById('canvas');
  Module.print = function (line) { console.log(line); };
  Module.printErr = function (line) { console.error(line); };

  Module.preRun = (Module.preRun || []).concat([function () {
    FS.writeFile('/page-settings.json', JSON.stringify(settings));
    // The data folder lives in IndexedDB: read back before start-up opens the save.
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    addRunDependency('velmora-data');
    FS.syncfs(true, function (err) {
      if (err) console.error('velmora: the saved data could not be read: ' + err);
      removeRunDependency('velmora-data');
    });
  }]);

  Module.postRun = (Module.postRun || []).concat([function () {
    Module.velmoraStarted = true;
    console.log('[Info] page: the game started');
    // Browsers hold the sound until the first touch: say when it runs.
    var watch = setInterval(function () {
      // The game's worklet output, or SDL's where the page cannot run one.
      var ctx = (Module.velmoraAudio && Module.velmoraAudio.ctx) || (Module.SDL2 && Module.SDL2.audioContext);
      if (!ctx) return;
      clearInterval(watch);
      console.log('[Info] sound: ' + ctx.state + ' at ' + ctx.sampleRate + ' Hz');
      ctx.addEventListener('statechange', function () { console.log('[Info] sound: ' + ctx.state); });
      // A touch lets a page play only once it ends (touchstart is no user activation), so the
      // first tap resumes the sound on its way up, not on its way down only.
      var wake = function () {
        if (ctx.state !== 'suspended') return;
        ctx.resume();
      };
      ['touchend', 'pointerup', 'click', 'keydown'].forEach(function (type) {
        document.addEventListener(type, wake, true);
      });
    }, 100);
  }]);

  // After each save write: one sync in flight at most, and one more queued behind it, so the
  // last write always reaches storage.
  var syncing = false, again = false;
  Module.velmoraSync = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.error('velmora: saving to the browser failed: ' + err);
      else console.log('[Info] data: synced');
      if (again) { again = false; Module.velmoraSync(); }
    });
  };
})();
