// As the login page: hands off to itself. As the game page: reports each
// load (traps-scheme-click-loaded) and gives its links their addresses off
// the web (written in data-to, so that the site's pages hold only local
// links).
(function () {
  'use strict';
  if (!trapsGamePage('scheme-click')) return;
  var links = document.querySelectorAll('a[data-to]');
  for (var i = 0; i < links.length; ++i) links[i].href = links[i].getAttribute('data-to');
})();
