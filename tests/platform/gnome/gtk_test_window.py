#!/usr/bin/python3
# A GTK4 test window for the GNOME tests: application id, size and title from the command line.
# GDK_BACKEND in the environment chooses Wayland or X11 (Xwayland).
import sys

import gi

gi.require_version('Gtk', '4.0')
from gi.repository import Gio, Gtk  # noqa: E402

app_id, width, height, title = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
# Several windows of one application id run as separate processes.
app = Gtk.Application(application_id=app_id, flags=Gio.ApplicationFlags.NON_UNIQUE)


def activate(application):
    window = Gtk.ApplicationWindow(application=application, title=title)
    window.set_default_size(width, height)
    window.present()


app.connect('activate', activate)
app.run([])
