#!/usr/bin/env python3
"""Types into a window of the X server that DISPLAY names, as a user would
at the keyboard (through the XTEST extension, so the program sees real key
events):

    x_input.py TITLE ACTION...

waits up to 30 s for a window whose title is exactly TITLE, gives it the
keyboard focus and performs each ACTION in turn: "type:TEXT" types TEXT
(printable ASCII), "key:NAME" presses the key of that X key name (Return,
Escape, ...). Exits 1 where the window does not come."""

import ctypes
import sys
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")

Window = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeycodeToKeysym.restype = ctypes.c_ulong
x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# A focus request for a window not yet shown fails with BadMatch; it is
# asked again rather than ending this program.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ERROR_HANDLER)

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("x_input.py: cannot open the display")


def find(window, title):
    name = ctypes.c_char_p()
    if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
        found = name.value.decode("utf-8", "replace") == title
        x11.XFree(name)
        if found:
            return window
    root, parent = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return None
    try:
        for i in range(count.value):
            hit = find(children[i], title)
            if hit:
                return hit
    finally:
        if children:
            x11.XFree(children)
    return None


def focus(title):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        window = find(x11.XDefaultRootWindow(display), title)
        if window:
            x11.XSetInputFocus(display, window, 2, 0)  # RevertToParent, CurrentTime
            x11.XSync(display, 0)
            focused, revert = Window(), ctypes.c_int()
            x11.XGetInputFocus(display, ctypes.byref(focused), ctypes.byref(revert))
            if focused.value == window:
                time.sleep(0.3)  # the program takes the focus change in
                return True
        time.sleep(0.1)
    return False


def press(keysym):
    code = x11.XKeysymToKeycode(display, keysym)
    if code == 0:
        sys.exit(f"x_input.py: no key for keysym {keysym:#x}")
    shift = x11.XKeycodeToKeysym(display, code, 0) != keysym
    shift_code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Shift_L"))
    if shift:
        xtst.XTestFakeKeyEvent(display, shift_code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    if shift:
        xtst.XTestFakeKeyEvent(display, shift_code, 0, 0)
    x11.XSync(display, 0)
    time.sleep(0.02)


def main():
    title, actions = sys.argv[1], sys.argv[2:]
    if not focus(title):
        sys.exit(f"x_input.py: no window \"{title}\" came")
    for action in actions:
        kind, _, value = action.partition(":")
        if kind == "type":
            for c in value:
                press(ord(c))  # a printable ASCII character's keysym is its code
        elif kind == "key":
            keysym = x11.XStringToKeysym(value.encode())
            if keysym == 0:
                sys.exit(f"x_input.py: no key named {value}")
            press(keysym)
        else:
            sys.exit(f"x_input.py: unknown action {action}")


if __name__ == "__main__":
    main()
