// The service worker: keeps every file of the site in a cache named by the build's content hash,
// so that the page opens and measures offline after its first visit, and a new build (a new
// hash, so a new worker) replaces the old cache whole.
"use strict";

// Filled in by scripts/build-web from the assembled site.
const kVersion = "@SITE_HASH@";
const kFiles = ["@SITE_FILES@"];
const kCache = `wirolit-${kVersion}`;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter((n) => n.startsWith("wirolit-") && n !== kCache)
                                                       .map((n) => caches.delete(n))))
                      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache)
                        .then((cache) => cache.match(request, { ignoreSearch: true }))
                        .then((cached) => cached || fetch(request)));
});
