"""A screen reader's part in bench/access_bench.sh: listens on the
accessibility bus for every event of the objects of applications (as a
screen reader does), walks the application "Tarnwick" once it is there so
that its objects are known, and counts the events that arrive. Writes
"pronto" when it listens, and "events=N" when it is stopped (SIGTERM).
"""

import signal
import sys
import time

import pyatspi
from gi.repository import GLib

seen = 0


def on_event(event):
    global seen
    seen += 1


def walk(acc):
    count = 1
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            count += walk(child)
    return count


def find_and_walk():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Tarnwick":
            print(f"walked={walk(app)}", flush=True)
            return False
    return True  # again later


def stop(*_):
    print(f"events={seen}", flush=True)
    pyatspi.Registry.stop()


def main():
    pyatspi.Registry.registerEventListener(on_event, "object:", "window:", "focus:")
    signal.signal(signal.SIGTERM, stop)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, stop)
    if len(sys.argv) > 1 and sys.argv[1] == "--percorrer":
        GLib.timeout_add(500, find_and_walk)
    print("pronto", flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
