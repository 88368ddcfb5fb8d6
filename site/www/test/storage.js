// Reads what a cookie, local storage, IndexedDB and the Cache API hold for
// this site, then stores the value given as ?v= (or a new one) in each that
// held nothing. Once all is done and the page has loaded, the title reads
//   "stored cookie=A local=B idb=C cache=D"
// with what each held before this load: "-" for nothing, "x" for a store
// the page could not use.
(function () {
  'use strict';

  var given = /[?&]v=([A-Za-z0-9]+)/.exec(location.search);
  var value = given ? given[1] : 'v' + Date.now().toString(36);

  function cookie() {
    var found = /(?:^|;\s*)probe=([A-Za-z0-9]+)/.exec(document.cookie);
    if (found) {
      return found[1];
    }
    document.cookie = 'probe=' + value + '; Path=/; Max-Age=86400; SameSite=Lax';
    return '-';
  }

  function local() {
    try {
      var found = window.localStorage.getItem('probe');
      if (found) {
        return found;
      }
      window.localStorage.setItem('probe', value);
      return '-';
    } catch (e) {
      return 'x';
    }
  }

  function indexedDb() {
    return new Promise(function (resolve) {
      var open;
      try {
        open = window.indexedDB.open('probe', 1);
      } catch (e) {
        resolve('x');
        return;
      }
      open.onupgradeneeded = function () {
        open.result.createObjectStore('kv');
      };
      open.onerror = function () {
        resolve('x');
      };
      open.onsuccess = function () {
        var db = open.result;
        var tx = db.transaction('kv', 'readwrite');
        var store = tx.objectStore('kv');
        var found;
        var get = store.get('probe');
        get.onsuccess = function () {
          found = get.result;
          if (found === undefined) {
            store.put(value, 'probe');
          }
        };
        tx.oncomplete = function () {
          db.close();
          resolve(found === undefined ? '-' : String(found));
        };
        tx.onerror = tx.onabort = function () {
          resolve('x');
        };
      };
    });
  }

  function cacheApi() {
    if (!window.caches) {
      return Promise.resolve('x');
    }
    return window.caches.open('probe').then(function (cache) {
      return cache.match('/test/probe-entry').then(function (response) {
        if (response) {
          return response.text();
        }
        return cache.put('/test/probe-entry', new Response(value)).then(function () {
          return '-';
        });
      });
    }).catch(function () {
      return 'x';
    });
  }

  var loaded = new Promise(function (resolve) {
    window.addEventListener('load', resolve);
  });
  var found = { cookie: cookie(), local: local() };
  Promise.all([indexedDb(), cacheApi(), loaded]).then(function (results) {
    document.title = 'stored cookie=' + found.cookie + ' local=' + found.local +
      ' idb=' + results[0] + ' cache=' + results[1];
  });
})();
