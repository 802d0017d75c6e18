// Keeps the game's files for play without a network. Each build writes its own VERSION (a hash
// of the files), so the browser sees a changed worker, installs it with the new files, and the
// old version's cache is dropped when it takes over: the next start runs the new version.
const VERSION = '@VERSION@';
const CACHE = 'handoff-' + VERSION;
const FILES = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE)
      // Straight from the server: the HTTP cache may still hold the previous version's files.
      .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((key) => key.startsWith('handoff-') && key !== CACHE)
                                       .map((key) => caches.delete(key))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return; // analytics uploads go to the network
  // caches.match, not caches.open: a worker about to be replaced must not make its old cache
  // again after the new one has dropped it.
  event.respondWith(
    caches.match(event.request, { ignoreSearch: true, cacheName: CACHE })
      .then((hit) => hit || fetch(event.request)));
});
