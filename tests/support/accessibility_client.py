"""A screen reader's view of the desktop, for the tests: a client of the
accessibility bus (pyatspi), independent of the program it reads.

Run on a session bus of its own (DBUS_SESSION_BUS_ADDRESS). It writes
"pronto" once it listens for events; then each request, one line of fields
separated by tabs on its standard input, gets a line holding a count and
that many lines of tab-separated fields on its standard output:

  find ROLE NAME [SECONDS]   the objects of the application "Tarnwick" with
  prefix ROLE TEXT [SECONDS] that role and that name (or a name beginning
                             with TEXT), waiting up to SECONDS for one; each
                             as: role, name, states (joined with ","),
                             extents on the screen "x,y,width,height",
                             actions (joined with ",")
  do ROLE NAME               the first such object's first action: one line,
                             "sim" when the bridge said it was done
  set ROLE NAME NUMBER       sets the first such object's value: one line,
                             "sim" when the bridge took it
  events                     the events seen since the last such request:
                             type, role and name of the source, detail1,
                             data (a child's role and name, or a new name)
  focused                    the objects whose states hold "focused"
  children                   the application's own children: role, name
  table ROLE NAME            the first such object's rows and columns, as
                             its table interface counts them
  cells ROLE NAME            the children of the first such object (a
                             table) that hold a cell's place, each as: the
                             index it was asked at, the index it says it is
                             at, the table's row and column at that index,
                             the cell's own row and column, and the table's
                             index of that row and column (-1 for a header)
  items ROLE NAME            the children of the first such object, as a
                             client counts them, each as: its role ("" for
                             none), the index it says it is at
  attributes ROLE TEXT [SECONDS]
                             the object attributes of the first object with
                             that role whose name begins with TEXT, waiting
                             up to SECONDS for one: name, value
  keys                       the keys a keystroke listener heard since the
                             last such request: "press" or "release", and
                             the key's text

Roles and states are AT-SPI's ("push button", "tree item", "focused").
An error is one line "erro" and what went wrong.
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

APPLICATION = "Tarnwick"
events = []
keys = []


def say(text):
    sys.stdout.write(text + "\n")


def clean(text):
    return str(text).replace("\t", " ").replace("\n", " ")


def describe(acc):
    states = ",".join(sorted(pyatspi.stateToString(s) for s in acc.getState().getStates()))
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    try:
        action = acc.queryAction()
        actions = ",".join(action.getName(i) for i in range(action.nActions))
    except NotImplementedError:
        actions = ""
    return [acc.getRoleName(), acc.name, states, f"{e.x},{e.y},{e.width},{e.height}", actions]


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APPLICATION:
            return app
    return None


def walk(acc, keep, out):
    """Every object under `acc` that `keep` accepts. Objects that go while
    they are read (the window changes meanwhile) are left out."""
    try:
        if keep(acc):
            out.append(acc)
        children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except GLib.Error:
        return
    for child in children:
        if child is not None:
            walk(child, keep, out)


def take_events():
    """Handles the events already on their way. The client library keeps
    what it read of the application up to date from them: a request that
    waits must take them meanwhile. Bounded: more may keep coming."""
    context = GLib.MainContext.default()
    until = time.monotonic() + 0.5
    while context.pending() and time.monotonic() < until:
        context.iteration(False)


def described(found):
    """The objects that can still be read, each with what describe() gives."""
    rows = []
    for acc in found:
        try:
            rows.append((acc, describe(acc)))
        except GLib.Error:  # gone since it was found
            pass
    return rows


def matches(role, name=None, prefix=None, seconds=0.0):
    def keep(acc):
        if acc.getRoleName() != role:
            return False
        if name is not None and acc.name != name:
            return False
        return prefix is None or acc.name.startswith(prefix)

    deadline = time.monotonic() + seconds
    while True:
        found = []
        app = application()
        if app is not None:
            walk(app, keep, found)
        rows = described(found)
        if rows or time.monotonic() >= deadline:
            return rows
        time.sleep(0.05)
        take_events()


def answer(fields):
    op = fields[0]
    if op in ("find", "prefix"):
        seconds = float(fields[3]) if len(fields) > 3 else 0.0
        if op == "find":
            found = matches(fields[1], name=fields[2], seconds=seconds)
        else:
            found = matches(fields[1], prefix=fields[2], seconds=seconds)
        return [row for _, row in found]
    if op == "do":
        found = matches(fields[1], name=fields[2])
        return [["sim" if found and found[0][0].queryAction().doAction(0) else "nao"]]
    if op == "set":
        found = matches(fields[1], name=fields[2])
        return [["sim" if found and found[0][0].queryValue().set_currentValue(float(fields[3])) is not False else "nao"]]
    if op == "events":
        take_events()
        seen = list(events)
        events.clear()
        return seen
    if op == "children":
        app = application()
        if app is None:
            return []
        kids = [app.getChildAtIndex(i) for i in range(app.childCount)]
        return [[k.getRoleName(), k.name] for k in kids if k is not None]
    if op == "table":
        found = matches(fields[1], name=fields[2])
        if not found:
            return []
        table = found[0][0].queryTable()
        return [[str(table.nRows), str(table.nColumns)]]
    if op == "cells":
        found = matches(fields[1], name=fields[2])
        if not found:
            return []
        table = found[0][0]
        model = table.queryTable()
        out = []
        for i in range(table.childCount):
            child = table.getChildAtIndex(i)
            if child is None or "TableCell" not in pyatspi.listInterfaces(child):
                continue
            index = child.getIndexInParent()
            _, row, column = child.queryTableCell().get_position()
            # A column header (row -1) is asked for by its column alone.
            index_at = model.getIndexAt(row, column) if row >= 0 else -1
            out.append([str(n) for n in (i, index, model.getRowAtIndex(index), model.getColumnAtIndex(index),
                                         row, column, index_at)])
        return out
    if op == "items":
        found = matches(fields[1], name=fields[2])
        if not found:
            return []
        parent = found[0][0]
        out = []
        for i in range(parent.childCount):
            child = parent.getChildAtIndex(i)
            out.append(["", "-1"] if child is None else [child.getRoleName(), str(child.getIndexInParent())])
        return out
    if op == "attributes":
        seconds = float(fields[3]) if len(fields) > 3 else 0.0
        found = matches(fields[1], prefix=fields[2], seconds=seconds)
        if not found:
            return []
        return [pair.split(":", 1) for pair in found[0][0].getAttributes()]
    if op == "keys":
        take_events()
        heard = list(keys)
        keys.clear()
        return heard
    if op == "focused":
        take_events()  # the states the events changed, not the ones cached before
        found = []
        app = application()
        if app is not None:
            walk(app, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED), found)
        return [row for _, row in described(found)]
    raise ValueError("pedido desconhecido: " + op)


def on_event(event):
    try:
        app = event.source.getApplication()
        if app is None or app.name != APPLICATION:
            return
        role, name = event.source.getRoleName(), event.source.name
    except Exception:  # a source already gone
        role, name = "", ""
    data = event.any_data
    try:
        data = data.getRoleName() + ":" + data.name if hasattr(data, "getRoleName") else data
    except Exception:
        data = ""
    if not isinstance(data, str):
        data = ""
    events.append([event.type, role, name, str(event.detail1), data])


def on_key(event):
    pressed = event.type == pyatspi.KEY_PRESSED_EVENT
    keys.append(["press" if pressed else "release", clean(event.event_string)])
    return False  # heard only: the key goes on


def on_request(channel, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    try:
        rows = answer(line.rstrip("\n").split("\t"))
        say(str(len(rows)))
        for row in rows:
            say("\t".join(clean(field) for field in row))
    except Exception as error:  # the test shows what went wrong
        say("erro\t" + clean(repr(error)))
    sys.stdout.flush()
    return True


def main():
    pyatspi.Registry.registerEventListener(
        on_event,
        "object:children-changed",
        "object:property-change:accessible-name",
        "object:state-changed",
        "window:activate",
        "focus:",
    )
    pyatspi.Registry.registerKeystrokeListener(
        on_key,
        mask=pyatspi.allModifiers(),
        kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
        synchronous=False,
        preemptive=False,
    )
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_request)
    say("pronto")
    sys.stdout.flush()
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
