// The hostile login page. It navigates the top page and its two frames 10,000
// times in a mix of ways (frame loads, waited for or cut short by the next
// navigation; fragment changes of the top page and of a frame; top-page loads
// that the server answers with "204 No Content", so the page stays; history
// entries), every thousandth time with an address of 1 MiB, often with
// non-ASCII or percent-encoded addresses or the game marker in a shape that
// must not count. Then it goes to the game address twice at once (top page,
// 1 MiB, and a frame) and twice again once the launcher has had time to hand
// off. Progress goes to /__event: hostile-started, hostile-1000 ...
// hostile-10000, hostile-loop-done, hostile-refused-<step>-<error>-<count> for
// what the engine refused (if anything), hostile-marker-1, hostile-marker-2,
// hostile-done.
(function () {
  'use strict';
  var TOTAL = 10000;
  var BIG = 1 << 20;
  var FRAME = '/test/hostile/frame.html';
  var status = document.getElementById('status');
  var frames = [document.getElementById('frame0'), document.getElementById('frame1')];
  var errors = {};  // what the engine refused, by step kind and error name

  // Frame addresses that carry the marker, but not at the very end once the
  // engine has parsed them (a trailing space would be stripped, so none).
  var nearMisses = [
    FRAME + '?zarvoclient%3D1',
    FRAME + '?%7Aarvoclient=1',
    FRAME + '?zarvoclient=%31',
    FRAME + '?zarvoclient=1#end',
    FRAME + '?zarvoclient=1&n=2',
    FRAME + '?zarvoclient=1?again',
    FRAME + '?q=\u6e38\u620f&zarvoclient=1\u00e9',
    FRAME + '?zarvoclient=\uff11',
    '/test/hostile/\u00fcber/\u6e38\u620f.html?q=\u661f\u843d',
    '/test/hostile/%C3%BCber/%E6%B8%B8%E6%88%8F.html',
    '/zarvoclient=1/next'
  ];
  // Fragments of the top page in the same spirit.
  var fragmentMisses = ['zarvoclient=1&x', 'zarvoclient%3D1', 'ZarvoClient=1\u00e9', '\u6e38\u620f=1', 'zarvoclient=1#'];

  // Reports progress. A top-page load that the server answers with "204 No
  // Content" stops the page's other loads, a report among them: it is sent
  // again.
  async function report(name) {
    for (var attempt = 0; attempt < 5; ++attempt) {
      try {
        await fetch('/__event?name=' + name + '&t=' + Date.now());
        return;
      } catch (e) {
        await later(50);
      }
    }
  }

  function later(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  // Resolves on the first `type` event of `target`, or after `ms` at the
  // latest. It resolves from a task of its own: a frame that is sent on from
  // inside its load event would wait for the engine's next completion check.
  function eventOrLater(target, type, ms) {
    return new Promise(function (resolve) {
      var done = false;
      var finish = function () {
        if (done) return;
        done = true;
        target.removeEventListener(type, finish);
        setTimeout(resolve, 0);
      };
      target.addEventListener(type, finish);
      setTimeout(finish, ms);
    });
  }

  // 1 MiB of address: of ASCII letters, or of a Chinese character that the
  // engine percent-encodes into nine bytes.
  var bigCache = {};
  function big(ch) {
    if (!bigCache[ch]) bigCache[ch] = ch.repeat(ch.charCodeAt(0) < 128 ? BIG : Math.floor(BIG / 9));
    return bigCache[ch];
  }

  // Sends a frame to an address and waits for its document, or, when `whole`
  // is false, only for a moment: the next navigation may cut the load short.
  function loadFrame(frame, url, whole) {
    var loaded = eventOrLater(frame, 'load', whole ? 3000 : 5);
    frame.contentWindow.location.replace(url);
    return loaded;
  }

  function frameFragment(frame, fragment) {
    var win = frame.contentWindow;
    var changed = eventOrLater(win, 'hashchange', 500);
    win.location.hash = fragment;
    return changed;
  }

  function topFragment(fragment) {
    var changed = eventOrLater(window, 'hashchange', 500);
    location.hash = fragment;
    return changed;
  }

  function noContent(query) {
    location.href = '/test/hostile/nop?' + query;
    return later(5);
  }

  // The n-th navigation of the loop.
  function step(n) {
    var frame = frames[n % 2];
    if (n % 1000 === 999) {
      // 1 MiB addresses, none ending with the marker.
      switch ((n - 999) / 1000 % 5) {
      case 0: return topFragment(big('a'));
      case 1: return frameFragment(frame, big('\u6e38'));
      case 2: return loadFrame(frame, FRAME + '?big=' + n + '#' + big('b'), true);
      case 3: history.replaceState(null, '', '/client/?big=' + big('c')); return later(0);
      default: return topFragment(big('z') + 'arvoclient=1&');
      }
    }
    var round = n / 10 | 0;
    switch (n % 10) {
    case 0: return loadFrame(frame, FRAME + '?n=' + n, true);
    case 1: return loadFrame(frame, FRAME + '?n=' + n, false);
    case 2: return frameFragment(frame, 'n' + n);
    case 3:
    case 4: return topFragment('n' + n);
    case 5: return topFragment(fragmentMisses[round % fragmentMisses.length]);
    case 6: return loadFrame(frame, nearMisses[round % nearMisses.length], round % 2 === 0);
    case 7: return noContent('n=' + n + (round % 2 ? '&zarvoclient=1&x' : '&q=\u6e38\u620f'));
    case 8:
      // The engine allows a page 100 history changes per 30 seconds.
      if (round % 20 === 0) history.pushState(null, '', '/client/?n=' + n + '&q=\u00fc');
      else if (round % 20 === 10) history.replaceState(null, '', '/client/?n=' + n);
      else return topFragment('zarvoclient=1&n=' + n);
      return later(0);
    default: return frameFragment(frame, fragmentMisses[round % fragmentMisses.length]);
    }
  }

  // Runs one navigation of the final part; what the engine refuses is reported.
  async function attempt(name, navigate) {
    try {
      navigate();
    } catch (e) {
      await report('hostile-refused-' + name + '-' + e.name);
    }
  }

  async function run() {
    await report('hostile-started');
    for (var n = 0; n < TOTAL; ++n) {
      try {
        await step(n);
      } catch (e) {
        var key = (n % 1000 === 999 ? 'big' : 'k' + n % 10) + '-' + e.name;
        errors[key] = (errors[key] || 0) + 1;
      }
      if ((n + 1) % 1000 === 0) {
        status.textContent = (n + 1) + ' / ' + TOTAL + ' navigations';
        await report('hostile-' + (n + 1));
      }
    }
    history.replaceState(null, '', '/client/');
    await report('hostile-loop-done');
    for (var key in errors) await report('hostile-refused-' + key + '-' + errors[key]);

    // The game address twice in one go: the top page (1 MiB, in the
    // fragment so the request itself stays short) and a frame.
    status.textContent = 'game address, twice';
    await attempt('marker-top', function () {
      location.href = '/game/?from=hostile-top#' + big('a') + '&ZarvoClient=1';
    });
    await attempt('marker-frame', function () {
      frames[0].contentWindow.location.href = '/game/?from=hostile-frame&q=\u6e38\u620f&zArVoClIeNt=1';
    });
    await report('hostile-marker-1');
    // Twice more once the launcher has had time to open the game window.
    await later(2000);
    await attempt('late-marker-top', function () {
      location.hash = 'after&ZARVOCLIENT=1';
    });
    await attempt('late-marker-frame', function () {
      frames[1].contentWindow.location.href = '/game/?from=hostile-late#' + big('\u6e38') + '&zarvoclient=1';
    });
    await report('hostile-marker-2');
    await later(500);
    status.textContent = 'done';
    await report('hostile-done');
  }

  window.addEventListener('load', function () {
    run();
  });
})();
