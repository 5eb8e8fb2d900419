"""A stand-in for logind's inhibitor service, on the bus at
$DBUS_SYSTEM_BUS_ADDRESS: Manager.Inhibit hands out the write end of a pipe
and writes "take WHAT|WHO|WHY|MODE" to the journal file named on the command
line; once every copy of that end is closed, "release". "ready" is written
once the service's name is owned. Run with Debian's python3 (its D-Bus
binding)."""

import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

journal_path = sys.argv[1]


def note(line):
    with open(journal_path, "a", encoding="utf-8") as journal:
        journal.write(line + "\n")


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss",
                         out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        note(f"take {what}|{who}|{why}|{mode}")

        def released(fd, _condition):
            os.close(fd)
            note("release")
            return False

        GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, released)
        handed = dbus.types.UnixFd(write_end)  # a copy of its own
        os.close(write_end)
        return handed


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
name = dbus.service.BusName("org.freedesktop.login1", bus)
manager = Manager(bus, "/org/freedesktop/login1")
note("ready")
GLib.MainLoop().run()
