// Shared by the pages of traps a page sets for the player. Served at the
// launcher's login address, a page hands off at once to itself as the game
// page; as the game page it reports each load as traps-<name>-loaded.
// Returns true when the page plays the game page.
function trapsGamePage(name) {
  'use strict';
  if (trust.loginPart) {
    trust.handOff('/test/traps/' + name + '.html');
    return false;
  }
  trust.report('traps-' + name + '-loaded');
  return true;
}
