// Keyboard: GDK key events to virtual-key codes and characters, and back.
#include "runtime/drivers/gtk/gtk_internal.h"

#include <gdk/gdkkeysyms.h>

namespace rt::gtk {

namespace {

// Translates between GDK key events and virtual-key codes, in both directions over the same two
// tables. For an incoming event, keys with a fixed code are tried first, then the symbol the
// physical key gives without modifiers. For an outgoing event, a code is turned into a keyval, and
// the current keymap supplies the hardware key that produces it. Several keyvals may share one
// code, so the way back takes the first table row that matches, and row order matters there. Zero
// means "no match" throughout.
struct KeyPair {
    guint keyval;
    UINT vk;
};

// Keys whose code does not depend on the keyboard layout.
constexpr KeyPair kFixedKeys[] = {
    {GDK_KEY_BackSpace, 0x08},   {GDK_KEY_Tab, 0x09},         {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},       {GDK_KEY_Return, 0x0D},      {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},     {GDK_KEY_Shift_R, 0x10},     {GDK_KEY_Control_L, 0x11},
    {GDK_KEY_Control_R, 0x11},   {GDK_KEY_Alt_L, 0x12},       {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Meta_L, 0x12},      {GDK_KEY_Meta_R, 0x12},      {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Caps_Lock, 0x14},   {GDK_KEY_Escape, 0x1B},      {GDK_KEY_space, 0x20},
    {GDK_KEY_KP_Space, 0x20},    {GDK_KEY_Page_Up, 0x21},     {GDK_KEY_KP_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22},   {GDK_KEY_KP_Page_Down, 0x22}, {GDK_KEY_End, 0x23},
    {GDK_KEY_KP_End, 0x23},      {GDK_KEY_Home, 0x24},        {GDK_KEY_KP_Home, 0x24},
    {GDK_KEY_Left, 0x25},        {GDK_KEY_KP_Left, 0x25},     {GDK_KEY_Up, 0x26},
    {GDK_KEY_KP_Up, 0x26},       {GDK_KEY_Right, 0x27},       {GDK_KEY_KP_Right, 0x27},
    {GDK_KEY_Down, 0x28},        {GDK_KEY_KP_Down, 0x28},     {GDK_KEY_Print, 0x2C},
    {GDK_KEY_Insert, 0x2D},      {GDK_KEY_KP_Insert, 0x2D},   {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_KP_Delete, 0x2E},   {GDK_KEY_KP_Begin, 0x0C},    {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},     {GDK_KEY_Menu, 0x5D},        {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},      {GDK_KEY_KP_Separator, 0x6C}, {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E},  {GDK_KEY_KP_Divide, 0x6F},   {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91},
};

// Punctuation keys, by the symbol they carry without Shift on a US keyboard.
constexpr KeyPair kPunctuation[] = {
    {GDK_KEY_semicolon, 0xBA}, {GDK_KEY_equal, 0xBB},       {GDK_KEY_comma, 0xBC},
    {GDK_KEY_minus, 0xBD},     {GDK_KEY_period, 0xBE},      {GDK_KEY_slash, 0xBF},
    {GDK_KEY_grave, 0xC0},     {GDK_KEY_bracketleft, 0xDB}, {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_apostrophe, 0xDE},
};

// Function and keypad digit keyvals are contiguous, so their codes come from an offset: F5 gives
// 0x70 + 4 = 0x74.
UINT FixedCode(guint keyval)
{
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return 0x70 + (keyval - GDK_KEY_F1);
    // The keypad sends these keyvals only when it types digits; otherwise it sends ones such as
    // KP_Home, which the table maps to the navigation codes.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return 0x60 + (keyval - GDK_KEY_KP_0);
    for (const KeyPair& k : kFixedKeys)
        if (k.keyval == keyval)
            return k.vk;
    return 0;
}

// The code of a key that types a letter, a digit or punctuation: taken from
// what the key gives without modifiers, so Shift+1 is still '1'.
UINT LayoutCode(guint keyval)
{
    // Either case of a letter must give the same code, so q and Q both become 0x51.
    const guint lower = gdk_keyval_to_lower(keyval);
    if (lower >= GDK_KEY_a && lower <= GDK_KEY_z)
        return 'A' + (lower - GDK_KEY_a);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return '0' + (keyval - GDK_KEY_0);
    for (const KeyPair& k : kPunctuation)
        if (k.keyval == keyval)
            return k.vk;
    return 0;
}

// Looks up what a physical key gives in one layout group with no modifier held. Returns 0 when the
// keymap has nothing there, which LayoutCode also turns into 0, so the caller's next attempt runs.
guint BaseKeyval(guint16 keycode, gint group)
{
    guint keyval = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    if (!gdk_keymap_translate_keyboard_state(keymap, keycode, static_cast<GdkModifierType>(0), group, &keyval,
                                             nullptr, nullptr, nullptr))
        return 0;
    return keyval;
}

}  // namespace

bool TranslateKey(const GdkEventKey* event, KeyInfo* out)
{
    KeyInfo info;
    info.down = event->type == GDK_KEY_PRESS;
    UINT vk = FixedCode(event->keyval);
    if (!vk)
        vk = LayoutCode(BaseKeyval(event->hardware_keycode, event->group));
    // A non-Latin layout may give a symbol LayoutCode does not know. The first group is then
    // asked: a key that types a Cyrillic letter in group 1 and "a" in group 0 gets 0x41.
    if (!vk && event->group != 0)
        vk = LayoutCode(BaseKeyval(event->hardware_keycode, 0));
    // Last attempt, with the keyval as delivered, modifiers included.
    if (!vk)
        vk = LayoutCode(event->keyval);
    // On this path the caller's KeyInfo is left untouched.
    if (!vk)
        return false;
    info.vk = vk;

    const bool isAlt = vk == 0x12;
    // The event's state describes the modifiers before the event, so a press of Alt itself does
    // not show there yet and is added by hand.
    info.alt = (event->state & GDK_MOD1_MASK) != 0 || (isAlt && info.down);

    // Delete keeps ch at 0, whatever character its keyval might convert to.
    if (info.down && vk != 0x2E) {
        // Uses the delivered keyval, not the base one: Shift+1 on a US layout has code 0x31 but
        // types "!".
        gunichar uc = gdk_keyval_to_unicode(event->keyval);
        if (vk == 0x0D || vk == 0x09 || vk == 0x08 || vk == 0x1B)
            uc = vk;  // the keys that type control characters
        if (uc && uc < 0x110000) {
            // With Control held, c becomes 0x43 & 0x1F = 0x03; letters outside ASCII keep their
            // own character.
            info.ch = static_cast<wchar_t>(uc);
            // Control with a letter types the control character, as a terminal would.
            if ((event->state & GDK_CONTROL_MASK) && g_unichar_isalpha(uc) && uc < 0x80)
                info.ch = static_cast<wchar_t>(g_ascii_toupper(static_cast<gchar>(uc)) & 0x1F);
        }
    }
    *out = info;
    return true;
}

namespace {
// Inverse of FixedCode and LayoutCode. Letters come back in lower case, and a shared code gives
// its first row, so 0x0D yields Return and not KP_Enter.
guint KeyvalForCode(UINT vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return GDK_KEY_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return GDK_KEY_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87)
        return GDK_KEY_F1 + (vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69)
        return GDK_KEY_KP_0 + (vk - 0x60);
    for (const KeyPair& k : kFixedKeys)
        if (k.vk == vk)
            return k.keyval;
    for (const KeyPair& k : kPunctuation)
        if (k.vk == vk)
            return k.keyval;
    return 0;
}
}  // namespace

// The caller owns the returned event and frees it with gdk_event_free. Alt is the only modifier it
// can carry.
GdkEvent* MakeKeyEvent(UINT vk, bool down, bool alt, GdkWindow* window)
{
    const guint keyval = KeyvalForCode(vk);
    if (!keyval || !window)
        return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) ||
        count == 0) {
        g_free(keys);
        return nullptr;
    }
    GdkEvent* event = gdk_event_new(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    // Freeing the event drops a reference on its window, so it must hold one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    // Event times are 32-bit milliseconds, so the cast wraps after about 49 days.
    event->key.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    event->key.state = alt ? GDK_MOD1_MASK : 0;
    event->key.keyval = keyval;
    // The first keymap entry is used, and must be read before the array is freed.
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
    g_free(keys);
    // GTK 3 expects a key event to name its device and warns about one that does not.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    return event;
}

}  // namespace rt::gtk
