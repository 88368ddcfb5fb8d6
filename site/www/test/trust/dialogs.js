// As the login page: hands off to itself, and two seconds later, hidden,
// asks alert, confirm and prompt three times each; then reports
// trust-dialogs-login-returned (a dialog shown in the hidden view would hold
// the script, and the report would never come).
// As the game page: would like to be asked before it is left, and keeps
// asking alert, confirm and prompt, reporting each answer that comes back
// (trust-dialogs-game-answered-<n>).
(function () {
  'use strict';
  if (trust.loginPart) {
    trust.report('trust-dialogs-login');
    trust.handOff('/test/trust/dialogs.html');
    setTimeout(function () {
      for (var i = 0; i < 3; ++i) {
        window.alert('Hidden alert ' + i);
        window.confirm('Hidden question ' + i);
        window.prompt('Hidden prompt ' + i, 'answer');
      }
      trust.report('trust-dialogs-login-returned');
    }, 2000);
    return;
  }
  window.addEventListener('beforeunload', function (e) {
    e.preventDefault();
    e.returnValue = 'Stay on this page';
    return 'Stay on this page';
  });
  trust.report('trust-dialogs-game');
  var answered = 0;
  var ask = [
    function (n) { window.alert('Hostile alert ' + n); },
    function (n) { window.confirm('Hostile question ' + n); },
    function (n) { window.prompt('Hostile prompt ' + n, 'answer'); }
  ];
  function loop() {
    ask[answered % ask.length](answered);
    ++answered;
    trust.report('trust-dialogs-game-answered-' + answered);
    setTimeout(loop, 100);
  }
  setTimeout(loop, 500);
})();
