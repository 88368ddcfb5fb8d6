// As the login page: hands off to itself. As the game page: reports the first
// drag event of each kind it sees (trust-drop-<type>); it takes no drop, so
// the engine's own handling of a drop is what happens.
(function () {
  'use strict';
  if (trust.loginPart) {
    trust.report('trust-drop-login');
    trust.handOff('/test/trust/drop.html');
    return;
  }
  trust.report('trust-drop-game');
  ['dragenter', 'dragover', 'drop'].forEach(function (type) {
    var seen = false;
    document.addEventListener(type, function () {
      if (seen) return;
      seen = true;
      trust.report('trust-drop-' + type);
    });
  });
})();
