// Pages served as the login page that hand the game window an address of
// their own: each sends itself on to its body's data-go once loaded.
(function () {
  'use strict';
  var to = document.body.getAttribute('data-go');
  window.addEventListener('load', function () {
    if (to) {
      setTimeout(function () { location.href = to; }, 100);
    }
  });
})();
