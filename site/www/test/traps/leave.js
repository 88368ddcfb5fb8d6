// As the login page: hands off to itself. As the game page: reports each
// load (traps-leave-loaded), and asks before it is left once the player has
// clicked on it (traps-leave-armed); a page that is left reports
// traps-leave-unloaded.
(function () {
  'use strict';
  if (!trapsGamePage('leave')) return;
  document.getElementById('pad-a').addEventListener('click', function () {
    window.addEventListener('beforeunload', function (e) {
      e.preventDefault();
      e.returnValue = 'Stay on this page';
      return 'Stay on this page';
    });
    document.getElementById('pad-a').textContent = 'Armed: this page asks before it is left';
    trust.report('traps-leave-armed');
  });
  window.addEventListener('pagehide', function () {
    fetch('/__event?name=traps-leave-unloaded&t=' + Date.now(), { keepalive: true }).catch(function () {});
  });
})();
