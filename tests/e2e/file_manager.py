"""Stands in for the desktop's file manager on the session bus: owns
org.freedesktop.FileManager1 and appends each URI it is asked to show
(ShowItems), one a line, to the file named by its first argument. Prints
"ready" once it owns the name.

Run with the system's Python, which has GObject introspection (python3-gi).
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/>
    </method>
    <method name="ShowFolders">
      <arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>
"""


def main(argv):
    record = argv[1]
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def call(connection, sender, path, interface, method, params, invocation):
        uris, _startup = params.unpack()
        with open(record, "a", encoding="utf-8") as f:
            for uri in uris:
                f.write("%s %s\n" % (method, uri))
        invocation.return_value(None)

    def acquired(connection, name):
        connection.register_object("/org/freedesktop/FileManager1", info, call, None, None)

    def owned(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                     acquired, owned, lambda *a: loop.quit())
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
