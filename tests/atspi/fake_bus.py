# Stand-ins for a session's accessibility services that misbehave, each run
# as its own process on the session bus it is given:
#   fake_bus.py launcher ADDRESS   org.a11y.Bus: accessibility on, and the
#                                  accessibility bus at ADDRESS
#   fake_bus.py mute-launcher      org.a11y.Bus that never answers
#   fake_bus.py registry LOG       org.a11y.atspi.Registry with one keystroke
#                                  listener, which never answers a key or an
#                                  Embed, and writes the name of each to LOG
# Each prints "ready" once its name is owned.
import sys

import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
kind = sys.argv[1]
bus = dbus.SessionBus()
held = []  # calls never answered


def log(what):
    with open(sys.argv[2], 'a') as f:
        f.write(what + '\n')


class Launcher(dbus.service.Object):
    def __init__(self, address):
        super().__init__(bus, '/org/a11y/bus')
        self.address = address

    @dbus.service.method('org.freedesktop.DBus.Properties', in_signature='s', out_signature='a{sv}',
                         async_callbacks=('ok', 'err'))
    def GetAll(self, interface, ok, err):
        if self.address is None:
            held.append(ok)
        else:
            ok({'IsEnabled': dbus.Boolean(True), 'ScreenReaderEnabled': dbus.Boolean(True)})

    @dbus.service.method('org.a11y.Bus', out_signature='s', async_callbacks=('ok', 'err'))
    def GetAddress(self, ok, err):
        if self.address is None:
            held.append(ok)
        else:
            ok(self.address)


class Registry(dbus.service.Object):
    def __init__(self, path):
        super().__init__(bus, path)

    @dbus.service.method('org.a11y.atspi.Registry', out_signature='a(ss)')
    def GetRegisteredEvents(self):
        return dbus.Array([], signature='(ss)')

    @dbus.service.method('org.a11y.atspi.DeviceEventController', out_signature='a(souua(iisi)u(bbb))')
    def GetKeystrokeListeners(self):
        return dbus.Array([(':1.99', '/org/a11y/atspi/listeners/0', dbus.UInt32(0), dbus.UInt32(0),
                            dbus.Array([], signature='(iisi)'), dbus.UInt32(3), (False, True, False))],
                          signature='(souua(iisi)u(bbb))')

    @dbus.service.method('org.a11y.atspi.DeviceEventController', in_signature='(uiuuisb)', out_signature='b',
                         async_callbacks=('ok', 'err'))
    def NotifyListenersSync(self, event, ok, err):
        log('key')
        held.append(ok)

    @dbus.service.method('org.a11y.atspi.Socket', in_signature='(so)', out_signature='(so)',
                         async_callbacks=('ok', 'err'))
    def Embed(self, plug, ok, err):
        log('embed')
        held.append(ok)


if kind == 'registry':
    name = dbus.service.BusName('org.a11y.atspi.Registry', bus)
    objects = [Registry('/org/a11y/atspi/registry'), Registry('/org/a11y/atspi/registry/deviceeventcontroller'),
               Registry('/org/a11y/atspi/accessible/root')]
else:
    name = dbus.service.BusName('org.a11y.Bus', bus)
    objects = [Launcher(sys.argv[2] if kind == 'launcher' else None)]
print('ready', flush=True)
GLib.MainLoop().run()
