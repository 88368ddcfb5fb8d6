window.addEventListener('load', function () {
  document.title = 'size ' + window.innerWidth + 'x' + window.innerHeight;
});
