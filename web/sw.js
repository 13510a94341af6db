// Serves the game offline once it has loaded. BUILD changes with every build, so a new build
// installs beside the old one and waits until the page asks it to take over.
const BUILD = '@BUILD@';
const CACHE = 'velmora-' + BUILD;
const CORE = ['./', 'index.html', 'velmora.js', 'velmora.wasm', 'velmora.data', 'velmora.worker.js',
              'audio-output.js', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(CORE)));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys().then((keys) =>
    Promise.all(keys.filter((k) => k.startsWith('velmora-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('message', (e) => {
  if (e.data === 'activate') self.skipWaiting();
});

// The game's files from the cache, falling back to the network; songs and pictures fetched
// later are kept too (the game also keeps songs in its own data folder).
self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== location.origin) return;
  e.respondWith(caches.open(CACHE).then((c) => c.match(req, { ignoreSearch: true }).then((hit) => {
    if (hit) return hit;
    return fetch(req).then((res) => {
      if (res.ok && res.type === 'basic') c.put(req, res.clone());
      return res;
    });
  })));
});
