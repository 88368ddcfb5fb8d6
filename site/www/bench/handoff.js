// Test login page of the game-speed race (served for the login address with
// `server.py --login-page '/bench?page=canvas&n=2000'`, which lands here as
// /bench/?page=canvas&n=2000): it goes at once to the sprite page with the same
// query and the marker that makes the launcher open the game window.
(function () {
  'use strict';
  var query = window.location.search;
  fetch('/__event?name=login-loaded&t=' + Date.now()).catch(function () {});
  window.location.assign('/bench/play.html' + (query ? query + '&' : '?') + 'zarvoclient=1');
})();
