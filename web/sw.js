// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';
// The site's service worker: after one visit every page, script, picture
// and program of the site is kept in the browser, so that the site works
// without a network. tools/site.sh writes the site's version (a hash of
// every file) and its files' list here; a new site is a new sw.js, which the
// browser fetches on its next visit, installs beside the old one and puts in
// its place, dropping the old files.
const kVersion = '@VERSION@';
const kFiles = @FILES@;
const kCache = `cga-site-${kVersion}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('cga-site-') && name !== kCache).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The site's own files from the cache (a page's query, ?speed=2, names the
// same page); anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache).then(async (cache) => {
    const kept = await cache.match(request, { ignoreSearch: true });
    return kept || fetch(request);
  }));
});
