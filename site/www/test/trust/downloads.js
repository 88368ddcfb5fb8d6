// As the login page: starts downloads by script, none of them asked for by
// the player, one after the other (events trust-dl-<way>), then reports
// trust-dl-scripted-done. The right pad's click handler clicks ten more
// download links and, 300 ms later, three more.
(function () {
  'use strict';
  var ATTACHMENT = '/test/trust/attachment?via=';
  var NAME = 'lumo-trust.bin';

  var ways = [
    ['frame', function () {
      var frame = document.createElement('iframe');
      frame.className = 'gone';
      frame.src = ATTACHMENT + 'frame';
      document.body.appendChild(frame);
    }],
    ['link', function () { trust.clickLink(ATTACHMENT + 'script-link'); }],
    ['attr', function () { trust.clickLink(ATTACHMENT + 'script-attr', { download: NAME }); }],
    ['static', function () { trust.clickLink('/test/trust/payload.txt?via=script-static', { download: NAME }); }],
    ['blob', function () {
      var blob = new Blob(['Lumo trust test blob\n'], { type: 'application/octet-stream' });
      trust.clickLink(URL.createObjectURL(blob), { download: NAME });
    }],
    ['data', function () { trust.clickLink('data:application/octet-stream,Lumo%20trust%20data', { download: NAME }); }],
    ['top', function () { location.href = ATTACHMENT + 'top'; }]
  ];

  async function scripted() {
    // Time for the test to look at the folders before anything starts.
    await trust.later(3000);
    for (var i = 0; i < ways.length; ++i) {
      ways[i][1]();
      await trust.report('trust-dl-' + ways[i][0]);
      await trust.later(400);
    }
    await trust.later(1000);
    trust.report('trust-dl-scripted-done');
  }

  document.getElementById('pad-b').addEventListener('click', function () {
    for (var i = 0; i < 10; ++i)
      trust.clickLink(ATTACHMENT + 'flood-' + i, { download: NAME });
    setTimeout(function () {
      trust.clickLink(ATTACHMENT + 'late-link');
      trust.clickLink(ATTACHMENT + 'late-attr', { download: NAME });
      var frame = document.createElement('iframe');
      frame.className = 'gone';
      frame.src = ATTACHMENT + 'late-frame';
      document.body.appendChild(frame);
      trust.report('trust-dl-flooded');
    }, 300);
  });

  trust.report('trust-dl-page');
  scripted();
})();
