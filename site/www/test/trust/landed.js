// The game page that a hand-off at a web address opens: reports
// trust-landed-top, or trust-landed-frame if it was loaded in a frame (the
// hand-off did not take it).
(function () {
  'use strict';
  trust.report(window.top === window ? 'trust-landed-top' : 'trust-landed-frame');
})();
