// Demo forms on the publisher pages: nothing is sent anywhere, the form only
// answers in the page that this is a demonstration.
(function () {
  'use strict';
  document.querySelectorAll('form[data-demo]').forEach(function (form) {
    form.addEventListener('submit', function (event) {
      event.preventDefault();
      var out = form.querySelector('.result');
      if (out) {
        out.textContent = form.getAttribute('data-demo');
      }
    });
  });
})();
