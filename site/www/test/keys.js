// Records every keydown seen by the page so that tests can read them from
// window.keysSeen or from the document title.
(function () {
  'use strict';
  var field = document.getElementById('field');
  var list = document.getElementById('seen');
  window.keysSeen = [];

  document.addEventListener('keydown', function (event) {
    window.keysSeen.push({ key: event.key, code: event.code });
    var item = document.createElement('li');
    item.textContent = event.key + ' (' + event.code + ')';
    list.appendChild(item);
    document.title = 'keys:' + window.keysSeen.map(function (k) { return k.key; }).join(',');
  }, true);

  field.focus();
  window.addEventListener('load', function () {
    field.focus();
  });
})();
