// Shared by the pages that check what a page gets behind the player's back.
// Each page plays one of two parts. Served at the launcher's login address
// (/client/, through the site's --login-page option) it is the login page;
// most pages then hand off at once to themselves as the game page, at their
// own address with the hand-off marker. Loaded at its own address, it is the
// game page. What a page sees goes to the site as events (/__event).
var trust = (function () {
  'use strict';
  var loginPart = location.pathname.indexOf('/client/') === 0;

  function later(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  // Event names: letters, digits, '.', '_' and '-', at most 64 of them.
  function report(name) {
    var url = '/__event?name=' + encodeURIComponent(name) + '&t=' + Date.now();
    return fetch(url).catch(function () {
      // A navigation of the page may cut a report short: it goes once more.
      return later(50).then(function () { return fetch(url); }).catch(function () {});
    });
  }

  // Sends the login page on to PAGE as the game page.
  function handOff(page) {
    location.href = page + '?zarvoclient=1';
  }

  // Resolves with true on the first `type` event of `target`, with false
  // after `ms`.
  function eventWithin(target, type, ms) {
    return new Promise(function (resolve) {
      var done = false;
      var finish = function (seen) {
        if (done) return;
        done = true;
        target.removeEventListener(type, onEvent);
        resolve(seen);
      };
      var onEvent = function () { finish(true); };
      target.addEventListener(type, onEvent);
      setTimeout(function () { finish(false); }, ms);
    });
  }

  // A link made and clicked by the page's script.
  function clickLink(href, options) {
    var a = document.createElement('a');
    a.href = href;
    if (options && options.target) a.target = options.target;
    if (options && options.download !== undefined) a.download = options.download;
    a.textContent = href;
    a.className = 'hidden';
    document.body.appendChild(a);
    a.click();
    return a;
  }

  return {
    loginPart: loginPart,
    later: later,
    report: report,
    handOff: handOff,
    eventWithin: eventWithin,
    clickLink: clickLink
  };
})();
