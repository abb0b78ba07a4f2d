#!/usr/bin/python3
"""A stand-in for polkit's authority on a private system bus, for rtkit-daemon to ask.

usage: polkit-standin.py BUS_ADDRESS yes|no

Owns org.freedesktop.PolicyKit1 and answers every CheckAuthorization with "authorized" (yes)
or "not authorized" (no), never with a challenge; it ends when the bus goes or the name is lost.
"""
import sys

from gi.repository import Gio, GLib

AUTHORITY_XML = """
<node>
  <interface name="org.freedesktop.PolicyKit1.Authority">
    <method name="CheckAuthorization">
      <arg type="(sa{sv})" name="subject" direction="in"/>
      <arg type="s" name="action_id" direction="in"/>
      <arg type="a{ss}" name="details" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="s" name="cancellation_id" direction="in"/>
      <arg type="(bba{ss})" name="result" direction="out"/>
    </method>
  </interface>
</node>
"""


def main():
    address, answer = sys.argv[1], sys.argv[2]
    authorized = answer == "yes"
    loop = GLib.MainLoop()
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    bus.set_exit_on_close(False)
    bus.connect("closed", lambda *_: loop.quit())

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("((bba{ss}))", ((authorized, False, {}),)))

    interface = Gio.DBusNodeInfo.new_for_xml(AUTHORITY_XML).interfaces[0]
    bus.register_object("/org/freedesktop/PolicyKit1/Authority", interface, on_call, None, None)

    Gio.bus_own_name_on_connection(bus, "org.freedesktop.PolicyKit1", Gio.BusNameOwnerFlags.NONE,
                                   None, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
