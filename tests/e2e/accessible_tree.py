"""Reads the running window through the accessibility bus (AT-SPI), as a screen reader does.

Run by accessible_tree_test.sh with Debian's interpreter (pyatspi is a Debian package):

    accessible_tree.py LANGUAGE WINDOW

LANGUAGE is polish or english, WINDOW the X window of the program, for the clicks. Checks each
control's role and name, then presses "Oblicz moment bezwladności" twice: before any detection,
which must bring up an alert with the message, and after "Wykrywaj obiekt", which must announce
the new result as text inserted into the result field.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# (role, Polish name, English name) of each control a user works with: the fields, the slider,
# the progress bar and the picture named by what they hold, the buttons and radio buttons by
# their text.
CONTROLS = [
    ("push button", "Wczytaj obraz", "Load picture"),
    ("image", "Obraz bryły", "Picture of the body"),
    ("progress bar", "Postęp wykrywania i obliczania",
     "Progress of the detection and the computation"),
    ("text", "Masa bryły w kilogramach", "Body mass in kilograms"),
    ("text", "Wzorcowa odległość w metrach", "Reference length in metres"),
    ("slider", "Czułość wykrywania obiektu", "Detection sensitivity"),
    ("push button", "Wykrywaj obiekt", "Detect object"),
    ("push button", "Oblicz moment bezwladności", "Compute moment of inertia"),
    ("text", "Moment bezwładności bryły w kilogramach razy metr kwadrat",
     "Moment of inertia of the body in kilogram square metres"),
    ("radio button", "Prostopadła", "Polar"),
    ("radio button", "Pionowa", "Vertical"),
    ("radio button", "Pozioma", "Horizontal"),
    ("radio button", "Skośna", "Oblique"),
    ("text", "Kąt nachylenia osi skośnej w stopniach",
     "Inclination of the oblique axis in degrees"),
    ("push button", "Wybierz", "Choose"),
    ("push button", "Odśwież", "Refresh"),
]
# The titles of the group boxes, which the toolkit gives a control inside one that has no name.
GROUP_TITLES = {"polish": {"Obraz", "Postęp", "Dane", "Wynik", "Rodzaj osi"},
                "english": {"Picture", "Progress", "Data", "Result", "Axis kind"}}
ROLE_NAMES = {"push button": pyatspi.ROLE_PUSH_BUTTON, "image": pyatspi.ROLE_IMAGE,
              "progress bar": pyatspi.ROLE_PROGRESS_BAR, "text": pyatspi.ROLE_TEXT,
              "slider": pyatspi.ROLE_SLIDER, "radio button": pyatspi.ROLE_RADIO_BUTTON}


def fail(message):
    print("accessible_tree FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def descendants(accessible):
    for child in accessible:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def frames(name, role):
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for app in desktop:
        if app is None:
            continue
        for w in app:
            # A window that closes while the list is read is gone from the bus: it is no frame.
            try:
                if w is not None and w.getRole() == role and w.name == name:
                    found.append(w)
            except GLib.GError:
                continue
    return found


def wait_for(what, timeout=10.0):
    """Runs the main loop until `what` gives something true, which it returns."""
    deadline = time.monotonic() + timeout
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        result = what()
        if result:
            return result
        while context.pending():
            context.iteration(False)
        time.sleep(0.05)
    return None


def click(window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                   check=True)


def main():
    language, window = sys.argv[1], sys.argv[2]
    english = language == "english"

    found = wait_for(lambda: frames("Wirolit v0.1", pyatspi.ROLE_FRAME))
    if not found:
        fail("no frame 'Wirolit v0.1' in the accessibility tree")
    frame = found[0]

    controls = [c for c in descendants(frame) if c.getRole() in ROLE_NAMES.values()]
    named = {(c.getRole(), c.name) for c in controls}
    for role, polish, english_name in CONTROLS:
        name = english_name if english else polish
        if (ROLE_NAMES[role], name) not in named:
            fail(f"no {role} named '{name}'; the tree has "
                 f"{sorted((c.getRoleName(), c.name) for c in controls)}")
    for control in controls:
        if not control.name or control.name in GROUP_TITLES[language]:
            fail(f"a {control.getRoleName()} is named '{control.name}'")
        mass = control.name in ("Masa bryły w kilogramach", "Body mass in kilograms")
        if not control.description and not mass:
            fail(f"the {control.getRoleName()} '{control.name}' has no description")

    result_name = CONTROLS[8][2] if english else CONTROLS[8][1]
    result = next(c for c in controls if c.name == result_name)
    inserted = []

    def on_insert(event):
        if event.source == result:
            inserted.append(event.any_data)

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")

    # Before any detection the computation has nothing to divide by: the box is an alert whose
    # message a screen reader reads out, and the result stays as it was.
    click(window, 688, 552)
    alerts = wait_for(lambda: frames("Wirolit", pyatspi.ROLE_ALERT))
    if not alerts:
        fail("no alert 'Wirolit' after computing before detecting")
    labels = [c.name for c in descendants(alerts[0]) if c.getRole() == pyatspi.ROLE_LABEL]
    if "Floating point division by zero." not in labels:
        fail(f"the alert's texts are {labels}")
    ok = next(c for c in descendants(alerts[0]) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    ok.queryAction().doAction(0)
    if not wait_for(lambda: not frames("Wirolit", pyatspi.ROLE_ALERT)):
        fail("the alert did not close")

    click(window, 688, 512)  # "Wykrywaj obiekt"
    time.sleep(0.5)
    click(window, 688, 552)  # "Oblicz moment bezwladności"
    if not wait_for(lambda: inserted):
        fail("the result field announced no new text")
    text = result.queryText().getText(0, -1)
    if not text or inserted[-1] != text:
        fail(f"the result field holds '{text}' and announced {inserted}")
    print(f"ok: {language}, result {text}")


main()
