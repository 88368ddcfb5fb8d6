// As the login page: hands off to itself. As the game page: sets a title
// made of words between characters that must not reach a caption: right-to-
// left override, bell, line separator, next line (C1), control sequence
// introducer (C1), delete, left-to-right isolate, pop directional isolate,
// right-to-left mark, paragraph separator, start of heading, and reports the
// title's length as the page sees it (trust-title-set-<length>).
(function () {
  'use strict';
  if (trust.loginPart) {
    trust.report('trust-title-login');
    trust.handOff('/test/trust/title.html');
    return;
  }
  document.title = 'T\u202eA\u0007B\u2028C\u0085D\u009bE\u007fF\u2066G\u2069H\u200fI\u2029J\u0001K \u661f\u843d';
  trust.report('trust-title-set-' + document.title.length);
})();
