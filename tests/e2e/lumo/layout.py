"""Where the program puts its windows and what lies where inside them.

The one place that knows the program's geometry: window sizes, how each
window is centred on the screen, and the places of the buttons and pages
inside them. Tests take positions from here and from the windows the X
server reports (lumo.xserver), never from arithmetic of their own.
"""

from typing import NamedTuple


class Rect(NamedTuple):
    x: int
    y: int
    w: int
    h: int

    @property
    def centre(self):
        return (self.x + self.w // 2, self.y + self.h // 2)

    def at(self, dx, dy):
        """The point (DX, DY) inside this rectangle, in its parent's coordinates."""
        return (self.x + dx, self.y + dy)

    def inside(self, child):
        """CHILD, given relative to this rectangle, in its parent's coordinates."""
        return Rect(self.x + child.x, self.y + child.y, child.w, child.h)

    def moved(self, dx, dy):
        return Rect(self.x + dx, self.y + dy, self.w, self.h)

    def __str__(self):
        return "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y)


# The launcher: a captionless window of the artwork's size. It is centred as
# the dialog it comes from would be, with that dialog's frame (6 x 29 pixels
# more than the artwork), so it sits 3 pixels left of and 14 above the centre.
LAUNCHER_SIZE = (867, 606)
LAUNCHER_CENTRED_AS = (873, 635)
# Inside the launcher: the login page, the home link, the close button.
LAUNCHER_PAGE = Rect(53, 164, 673, 413)
HOME_LINK = Rect(40, 96, 127, 74)
LAUNCHER_CLOSE = Rect(760, 80, 15, 16)
# Inside the demo login page: the user name field, and a row across its
# "Log in" button, in the button's colour when the page is shown.
USER_NAME_FIELD = (480, 118)
LOGIN_BUTTON_ROW = Rect(330, 316, 240, 1)
LOGIN_BUTTON_COLOUR = (0xF9, 0xC6, 0x6A)

# The game window: a 1265 x 665 page inside a 3-pixel frame below a
# 23-pixel caption, centred on the screen (half the screen less half the
# window, each rounded down).
GAME_SIZE = (1271, 694)
GAME_PAGE = Rect(3, 26, 1265, 665)
# In the caption: the settings button, and the close box (its last 36
# pixels). The settings menu opens below the button; its first item
# reloads the page.
SETTINGS_BUTTON = (1125, 12)
GAME_CLOSE_BOX = (1271 - 3 - 18, 3 + 11)
MENU_RELOAD = (1106, 37)


def launcher_rect(screen):
    """Where the launcher shows on a screen of SCREEN = (width, height)."""
    return Rect((screen[0] - LAUNCHER_CENTRED_AS[0]) // 2, (screen[1] - LAUNCHER_CENTRED_AS[1]) // 2,
                *LAUNCHER_SIZE)


def game_rect(screen):
    """Where the game window shows on a screen of SCREEN = (width, height)."""
    return Rect(screen[0] // 2 - GAME_SIZE[0] // 2, screen[1] // 2 - GAME_SIZE[1] // 2, *GAME_SIZE)
