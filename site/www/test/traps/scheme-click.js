// As the login page: hands off to itself. As the game page: reports each
// load (traps-scheme-click-loaded); its links do the rest.
(function () {
  'use strict';
  if (trust.loginPart) {
    trust.handOff('/test/traps/scheme-click.html');
    return;
  }
  trust.report('traps-scheme-click-loaded');
})();
