// As the login page: hands off to itself. As the game page: asks for
// fullscreen at load and when the left pad is clicked, and reports what came
// of it: trust-fs-<when>-refused-<error>, trust-fs-<when>-granted,
// trust-fs-<when>-noapi (the engine offers no such function), and
// trust-fs-change on any change of the fullscreen state; and whether the
// engine says fullscreen is possible (trust-fs-enabled-yes or -no).
(function () {
  'use strict';
  if (trust.loginPart) {
    trust.report('trust-fs-login');
    trust.handOff('/test/trust/fullscreen.html');
    return;
  }
  var root = document.documentElement;
  document.addEventListener('fullscreenchange', function () { trust.report('trust-fs-change'); });
  document.addEventListener('webkitfullscreenchange', function () { trust.report('trust-fs-change'); });

  function ask(when) {
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (typeof request !== 'function') {
      trust.report('trust-fs-' + when + '-noapi');
      return;
    }
    var refused = function (e) {
      var name = (e && e.name) ? String(e.name).replace(/[^A-Za-z0-9]/g, '') : 'error';
      trust.report('trust-fs-' + when + '-refused-' + name);
    };
    try {
      var result = request.call(root);
      if (result && typeof result.then === 'function')
        result.then(function () { trust.report('trust-fs-' + when + '-granted'); }, refused);
    } catch (e) {
      refused(e);
    }
  }

  trust.report('trust-fs-game');
  trust.report('trust-fs-enabled-' + (document.fullscreenEnabled ? 'yes' : 'no'));
  ask('load');
  document.getElementById('pad-a').addEventListener('click', function () { ask('click'); });
})();
