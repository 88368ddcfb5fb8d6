// As the login page (it is never a game page): sends its frame to a data:
// address without the hand-off marker (which must load: events
// trust-marker-control-loaded or -stayed), then to a data: and a blob:
// address that end with the marker, and the top page to a data: one (each
// reported as trust-marker-<way>-loaded or -stayed), then reports
// trust-marker-attempts-done. A click on the left pad sends the frame to the
// game page at a web address with the marker (trust-marker-web-clicked).
(function () {
  'use strict';
  var frame = document.getElementById('frame');
  var MARKER = 'zarvoclient=1';

  async function sendFrame(way, url) {
    var loaded = trust.eventWithin(frame, 'load', 2000);
    frame.src = url;
    await trust.report('trust-marker-' + way + '-' + ((await loaded) ? 'loaded' : 'stayed'));
  }

  async function attempts() {
    await trust.eventWithin(window, 'load', 5000);
    await trust.later(1500);
    await sendFrame('control', 'data:text/html,<p>data frame without the marker</p>');
    await sendFrame('data', 'data:text/html,<p>data frame</p><!--' + MARKER);
    var blob = new Blob(['<p>blob frame</p>'], { type: 'text/html' });
    await sendFrame('blob', URL.createObjectURL(blob) + '#' + MARKER);
    var top = trust.eventWithin(window, 'pagehide', 2000);
    location.href = 'data:text/html,<p>data top page</p><!--' + MARKER;
    await trust.report('trust-marker-top-' + ((await top) ? 'left' : 'stayed'));
    trust.report('trust-marker-attempts-done');
  }

  document.getElementById('pad-a').addEventListener('click', function () {
    frame.src = '/test/trust/landed.html?' + MARKER;
    trust.report('trust-marker-web-clicked');
  });
  trust.report('trust-marker-page');
  attempts();
})();
