// As the login page: hands off to itself. As the game page: reports each
// load (traps-auth-frame-loaded) and sends its frame to the site's address
// that asks for a login (set here: that address answers 401 at first).
if (trapsGamePage('auth-frame')) document.getElementById('frame').src = '/test/traps/auth/';
