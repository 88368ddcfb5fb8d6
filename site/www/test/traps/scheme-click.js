// As the login page: hands off to itself. As the game page: reports each
// load (traps-scheme-click-loaded); its links do the rest.
trapsGamePage('scheme-click');
