// Test pages of the web views: each reports to the site, as events named
// views-<page>-<what>, that it loaded (or was brought back from the
// back/forward cache), every mouse button pressed on it and every context
// menu asked for. data-go on the body sends the page on to that address
// once loaded; the "loop" page gets stuck in a script for good, in the
// handler of a click, or with ?stick=timer a second after it loaded.
(function () {
  'use strict';
  var body = document.body;
  var name = body.getAttribute('data-name') || 'page';
  function report(what) {
    fetch('/__event?name=views-' + name + '-' + what + '&t=' + Date.now()).catch(function () {});
  }
  function stick() {
    report('stuck');
    // A moment for the report to go out before the page stops answering.
    setTimeout(function () { for (;;) {} }, 300);
  }
  window.addEventListener('load', function () {
    report('loaded');
    var go = body.getAttribute('data-go');
    if (go) {
      setTimeout(function () { location.href = go; }, 100);
    }
    if (name === 'loop' && /[?&]stick=timer(&|$)/.test(location.search)) {
      setTimeout(stick, 1000);
    }
  });
  window.addEventListener('pageshow', function (event) {
    if (event.persisted) {
      report('restored');
    }
  });
  document.addEventListener('mousedown', function (event) {
    report('mousedown-' + event.button);
  });
  document.addEventListener('contextmenu', function () {
    report('contextmenu');
  });
  var back = document.getElementById('back');
  if (back) {
    back.addEventListener('click', function (event) {
      event.preventDefault();
      history.back();
    });
  }
  if (name === 'loop' && !/[?&]stick=timer(&|$)/.test(location.search)) {
    // The click's own handler never returns.
    document.addEventListener('mousedown', function () { report('stuck'); });
    document.addEventListener('click', function () { for (;;) {} });
  }
})();
