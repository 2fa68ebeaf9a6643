#!/usr/bin/python3
# What a desktop finds among the desktop entries of XDG_DATA_HOME and
# XDG_DATA_DIRS, as GLib's desktop-entry lookup finds it (the lookup that
# GNOME's menu and file manager use): one line per entry, tab-separated.
#   menu    ID FILE        an entry the menu shows
#   open    TYPE ID FILE   an entry offered in "Open With" for a MIME type
# Usage: desktop_lookup.py [MIME-TYPE...]
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

for app in Gio.AppInfo.get_all():
    if app.should_show():
        print("menu\t%s\t%s" % (app.get_id(), app.get_filename()))
for mime in sys.argv[1:]:
    for app in Gio.AppInfo.get_all_for_type(mime):
        print("open\t%s\t%s\t%s" % (mime, app.get_id(), app.get_filename()))
