# The demo edition: the game of the demo site in site/, served on this machine
# (site/server.py, port 8610). Every value an edition chooses is set here; the
# build reads this file when it is configured with -DLUMO_EDITION=demo (the
# default). See "Making an edition" in the README.

# What the player sees: the windows' captions, the menu entry and the
# desktop shortcut's name, and the one-line summary of the menu entry.
set(EDITION_PRODUCT "Lumo Starfall")
set(EDITION_SUMMARY "Play Lumo Starfall in its own window")
# The same in Chinese, for the menu entry and the AppStream metadata
# (Name[zh_CN], Comment[zh_CN], xml:lang="zh-CN").
set(EDITION_PRODUCT_ZH_CN "星辉")
set(EDITION_SUMMARY_ZH_CN "在独立的窗口中玩星辉")
# The package's long description: a few sentences, wrapped by the build.
set(EDITION_DESCRIPTION "A desktop client for the browser game Lumo Starfall: a translucent launcher with the publisher's links and the game's login page, then a game window of fixed size with the game page. The settings button on its caption bar reloads the page (F5) or clears the browser cache (F6) while keeping the login. It needs an X11 display (or XWayland).")
# Reverse-DNS application id: the window class, the icon's name, the names of
# the installed menu entry and AppStream file.
set(EDITION_APP_ID "net.lumostarfall.Client")
# The executable's file name. It also names the package, the profile folders
# ($XDG_DATA_HOME/<name>, $XDG_CACHE_HOME/<name>) and the desktop shortcut.
set(EDITION_EXECUTABLE "lumo-client")
# Who publishes it (package maintainer, AppStream developer) and where; the
# AppStream screenshot is the launcher's picture on the home page.
set(EDITION_PUBLISHER "Lumo Games")
set(EDITION_CONTACT "packages@lumostarfall.net")
set(EDITION_HOMEPAGE "https://lumostarfall.net/client/")
set(EDITION_SCREENSHOT "https://lumostarfall.net/client/launcher.png")

# The four web sites, as "http://host[:port]", and the paths on them. The
# home link and the login page are on the game site.
set(EDITION_GAME_SITE "http://127.0.0.1:8610")
set(EDITION_FORUM_SITE "http://127.0.0.1:8610")
set(EDITION_PAY_SITE "http://127.0.0.1:8610")
set(EDITION_SERVICE_SITE "http://127.0.0.1:8610")
# The environment variable that moves the sites to another port of this
# machine (the tests and ./run start the demo site on a free port). Only sites
# on 127.0.0.1 or localhost move; empty (the default) means none.
set(EDITION_SITE_PORT_VARIABLE "LUMO_DEMO_PORT")
set(EDITION_HOME_PATH "/")
set(EDITION_LOGIN_PATH "/client/")
set(EDITION_FORUM_PATH "/forum-92-1.html")
set(EDITION_PAY_PATH "/index_step2.php?g=1/")
# The service page has an address of its own: the launcher trims a link's
# blanks as a browser does, so a path of "/ " would land on the home page.
set(EDITION_SERVICE_PATH "/service.html")

# The skin: the folder of the PNG resources embedded into the executable
# (<id>.png, made by tools/skin/build.sh) and the icon's SVG, from which the
# build renders the icon theme's sizes.
set(EDITION_SKIN_DIR "${CMAKE_CURRENT_LIST_DIR}/../res/png")
set(EDITION_ICON "${CMAKE_CURRENT_LIST_DIR}/../tools/skin/icon.svg")
