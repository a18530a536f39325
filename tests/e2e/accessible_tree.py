#!/usr/bin/python3
"""What a screen reader finds of Omenwick, through AT-SPI.

Run inside a session bus of its own (dbus-run-session) on an X display:
    accessible_tree.py PROGRAM KIND
It starts PROGRAM with Qt's accessibility on, walks the tree of the main
window and of one reading (KIND: "three cards", "dominoes" or "dice"), acts
as a screen reader user would, through actions only, and ends the program.
The exit code is 0 when everything was as it should be; what was not goes to
standard error.
"""

import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return ok


def role(acc):
    # The role itself: its name changed with at-spi2-core 2.56 ("push button"
    # became "button").
    return acc.getRole()


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def children(acc):
    return [c for c in acc if c is not None]


def actions(acc):
    """Each action as (name, key binding, description)."""
    try:
        a = acc.queryAction()
    except NotImplementedError:
        return []
    return [(a.getName(i), a.getKeyBinding(i), a.getDescription(i)) for i in range(a.nActions)]


def press(acc):
    a = acc.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == "Press":
            return a.doAction(i)
    check(False, "%s %r offers no press" % (role(acc), acc.name))


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


# Events the program sends, as (event type, source name, role) and whatever
# came with them, gathered while the tree is waited for.
events = []


def on_event(event):
    try:
        source = (event.source.name, role(event.source))
    except Exception:  # an object gone before its event was read
        source = (None, None)
    events.append((event.type,) + source + (event.any_data,))


def serve(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait_for(find, seconds=10, what="something"):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = find()
        except GLib.GError:
            # An object the program dropped between listing its parent's
            # children and reading one of them: the tree is still changing.
            found = None
        if found:
            return found
        serve(0.1)
    check(False, "waited in vain for " + what)
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Omenwick":
            return app
    return None


def window(name):
    app = application()
    if app is None:
        return None
    for w in children(app):
        if w.name == name and showing(w):
            return w
    return None


def named(parent, role_, pattern):
    """The showing children of a role whose name matches."""
    return [c for c in children(parent)
            if role(c) == role_ and showing(c) and re.fullmatch(pattern, c.name)]


def one(parent, role_, pattern):
    found = named(parent, role_, pattern)
    check(len(found) == 1, "one %s %r, found %d" % (role_, pattern, len(found)))
    return found[0] if found else None


def check_button(parent, name, key):
    b = one(parent, pyatspi.ROLE_PUSH_BUTTON, re.escape(name))
    if b is not None:
        acts = actions(b)
        check(acts and acts[0][0] == "Press" and acts[0][1] == key,
              "button %r: press with %r, not %r" % (name, key, acts))
    return b


def gone(name):
    return lambda: window(name) is None


def check_main_window():
    main = wait_for(lambda: window("Omenwick!"), 30, "the main window")
    if main is None:
        return None
    check(role(main) == pyatspi.ROLE_FRAME, "the main window is a frame, not a %s" % role(main))
    check(len(named(main, pyatspi.ROLE_IMAGE, "")) == 1, "the main window's background is an image")
    # O belongs to the one-card button; Options, which marks it as well, has none.
    for name, key in (("Three-Card Fortune", "Alt+T"), ("One-Card Fortune", "Alt+O"), ("Exit", "Alt+X"),
                      ("Dominoes", "Alt+D"), ("Dice", "Alt+I"), ("Help", "Alt+H"), ("Options", "")):
        check_button(main, name, key)
    return main


def check_pressable(parent, role_, name, description):
    acc = one(parent, role_, re.escape(name))
    if acc is not None:
        check(actions(acc)[:1] == [("Press", "D", description)],
              "%s %r: press %r with D, not %r" % (role_, name, description, actions(acc)))
    return acc


def pieces_read(reading, count, pattern, seen):
    """Deals with the deck's action until the reading is complete; each new
    piece is named in the tree at once and told as it comes, and its entry
    goes into the reading text."""
    deck = one(reading, pyatspi.ROLE_IMAGE, "Deck")
    for k in range(count if deck is not None else 0):
        del events[:]
        press(deck)
        piece = wait_for(lambda: [s for s in named(reading, pyatspi.ROLE_IMAGE, pattern) if s.name not in seen],
                         5, "piece %d named" % (k + 1))
        if not piece:
            return
        seen.append(piece[0].name)
        check(piece[0].description != "", "%r has its meaning as description" % piece[0].name)
        serve(0.3)
        check(any(e[0].startswith("object:property-change:accessible-name") and e[1] == piece[0].name
                  for e in events), "no name change told for %r" % piece[0].name)
        # By what was inserted: the reading text that sent the last piece's
        # lines is told anew as it shows, so its first self is gone by now.
        check(any(e[0].startswith("object:text-changed:insert") and piece[0].name.upper() in str(e[3])
                  for e in events), "no text told inserted into the reading after %r" % piece[0].name)


def check_cards(main):
    press(one(main, pyatspi.ROLE_PUSH_BUTTON, "Three-Card Fortune"))
    reading = wait_for(lambda: window("Three-Card  Fortune"), 10, "the card window")
    if reading is None:
        return
    check(role(reading) == pyatspi.ROLE_DIALOG, "the card window is a dialog, not a %s" % role(reading))
    check_pressable(reading, pyatspi.ROLE_IMAGE, "Deck", "Deal a card")
    check_pressable(reading, pyatspi.ROLE_LABEL, "Click Here to Deal a Card", "Deal a card")
    check(len(named(reading, pyatspi.ROLE_IMAGE, "Face-down card")) == 3, "three face-down cards")
    check_button(reading, "Cancel", "Alt+C")
    seen = []
    card = "(Ace|Two|Three|Four|Five|Six|Seven|Eight|Nine|Ten|Jack|Queen|King) of (Clubs|Diamonds|Hearts|Spades)"
    pieces_read(reading, 3, card, seen)
    text = one(reading, pyatspi.ROLE_TEXT, "Reading")
    if text is not None:
        check(showing(text), "the reading text shows once the reading is complete")
        written = text_of(text)
        for name in seen:
            check(name.upper() in written, "%r in the reading text" % name)
    check(not named(reading, pyatspi.ROLE_IMAGE, "Deck"), "the deck is gone once the reading is complete")
    check_button(reading, "Print", "Alt+P")
    press(check_button(reading, "Exit", "Alt+X"))
    wait_for(gone("Three-Card  Fortune"), 10, "the card window to close")


def check_dominoes(main):
    press(one(main, pyatspi.ROLE_PUSH_BUTTON, "Dominoes"))
    reading = wait_for(lambda: window("Dominoes"), 10, "the domino window")
    if reading is None:
        return
    check(role(reading) == pyatspi.ROLE_DIALOG, "the domino window is a dialog, not a %s" % role(reading))
    check_pressable(reading, pyatspi.ROLE_IMAGE, "Deck", "Draw a tile")
    check_pressable(reading, pyatspi.ROLE_LABEL, "Click here to draw a tile", "Draw a tile")
    seen = []
    half = "(six|five|four|three|two|one|blank)"
    pieces_read(reading, 3, half + "-" + half, seen)
    # The deck lies under the reading text now: not shown, nothing to press.
    check(not named(reading, pyatspi.ROLE_IMAGE, "Deck"), "the covered deck is not shown")
    decks = [c for c in children(reading) if role(c) == pyatspi.ROLE_IMAGE and c.name == "Deck"]
    check(len(decks) == 1 and not actions(decks[0]), "the covered deck offers no press")
    press(check_button(reading, "Exit", "Alt+X"))
    wait_for(gone("Dominoes"), 10, "the domino window to close")


def check_dice(main):
    press(one(main, pyatspi.ROLE_PUSH_BUTTON, "Dice"))
    reading = wait_for(lambda: window("Dice"), 10, "the dice window")
    if reading is None:
        return
    check(role(reading) == pyatspi.ROLE_DIALOG, "the dice window is a dialog, not a %s" % role(reading))
    check(len(named(reading, pyatspi.ROLE_IMAGE, "die showing [1-6]")) == 3, "three dice with their faces")
    check_button(reading, "Cancel", "Alt+C")
    press(check_button(reading, "Roll the Dice", "Alt+R"))
    wait_for(lambda: len(named(reading, pyatspi.ROLE_IMAGE, "die, rolling")) == 3, 5, "the dice rolling")
    wait_for(lambda: len(named(reading, pyatspi.ROLE_IMAGE, "die showing [1-6]")) == 3, 10, "the dice at rest")
    sentence = [c for c in named(reading, pyatspi.ROLE_LABEL, ".+")]
    check(len(sentence) == 1 and len(sentence[0].name) > 10, "the oracle's sentence in the tree")
    check_button(reading, "Print", "Alt+P")
    press(check_button(reading, "Exit", "Alt+X"))
    wait_for(gone("Dice"), 10, "the dice window to close")


def main():
    program, kind = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # Listening before the program starts: it learns at start-up what to tell.
    for kinds in ("object:property-change:accessible-name", "object:text-changed:insert"):
        pyatspi.Registry.registerEventListener(on_event, kinds)
    serve(0.2)
    omenwick = subprocess.Popen([program], env=env)
    try:
        window_ = check_main_window()
        if window_ is not None:
            {"three cards": check_cards, "dominoes": check_dominoes, "dice": check_dice}[kind](window_)
            press(one(window_, pyatspi.ROLE_PUSH_BUTTON, "Exit"))
            check(omenwick.wait(10) == 0, "the program ends with code 0")
    finally:
        if omenwick.poll() is None:
            omenwick.kill()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
