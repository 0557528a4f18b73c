#!/usr/bin/python3
"""Runs a command on a session bus whose accessibility bus service says a screen reader is on, as a
desktop's does while Orca is switched on:
  screen_reader_on.py COMMAND...
with-keyring gives the program a D-Bus session of its own, where nothing answers for the
accessibility bus (org.a11y.Bus), so the program would take it that no screen reader runs. This
answers there: ScreenReaderEnabled and IsEnabled are true, and GetAddress gives AT_SPI_BUS_ADDRESS,
the test's accessibility bus. It ends with the command, with its exit code.
"""
import os
import signal
import subprocess
import sys

from gi.repository import Gio, GLib

INTERFACES = """
<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" name="address" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="readwrite"/>
    <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
  </interface>
</node>
"""


def main():
    command = sys.argv[1:]
    if not command:
        print(__doc__, file=sys.stderr)
        return 64
    address = os.environ.get("AT_SPI_BUS_ADDRESS", "")
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    loop = GLib.MainLoop()
    outcome = {"code": 1, "child": None}

    def method_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "GetAddress":
            invocation.return_value(GLib.Variant("(s)", (address,)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("b", True)

    def set_property(connection, sender, path, interface, name, value):
        return True  # the screen reader stays on for the run

    def bus_acquired(connection, name):
        for interface in node.interfaces:
            connection.register_object("/org/a11y/bus", interface, method_call, get_property, set_property)

    def child_ended(pid, status):
        outcome["code"] = os.waitstatus_to_exitcode(status)
        loop.quit()

    def name_acquired(connection, name):
        child = subprocess.Popen(command)
        outcome["child"] = child
        GLib.child_watch_add(GLib.PRIORITY_DEFAULT, child.pid, child_ended)

    def name_lost(connection, name):
        if outcome["child"] is None:
            print(f"screen_reader_on: could not own {name} on the session bus", file=sys.stderr)
            loop.quit()

    def stop(*_):
        if outcome["child"] is not None and outcome["child"].poll() is None:
            outcome["child"].terminate()
        return GLib.SOURCE_CONTINUE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, stop)
    owner = Gio.bus_own_name(Gio.BusType.SESSION, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE, bus_acquired,
                             name_acquired, name_lost)
    loop.run()
    Gio.bus_unown_name(owner)
    return outcome["code"]


if __name__ == "__main__":
    sys.exit(main())
