#!/usr/bin/env python3
"""xdrive: pictures of, and clicks and keys for, a virtual display (for
looking at the standalone application's window, menus and dialogs under Xvfb).

  xdrive.py DISPLAY shot OUT.png [X Y W H]   the screen (or a part) as a PNG
  xdrive.py DISPLAY click X Y                a left click at a screen point
  xdrive.py DISPLAY key NAME                 a key press (an X keysym name: Escape, Return, Down...)
  xdrive.py DISPLAY type TEXT                typed text (ASCII letters, digits, . _ - /)

Uses libX11 and libXtst through ctypes, and writes the PNG itself."""
import ctypes, ctypes.util, struct, sys, time, zlib

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def shot(d, out, area):
    root = x11.XDefaultRootWindow(d)
    if area:
        x, y, w, h = area
    else:
        x, y, w, h = 0, 0, x11.XDisplayWidth(d, 0), x11.XDisplayHeight(d, 0)
    img = x11.XGetImage(d, root, x, y, w, h, 0xffffffff, 2)  # ZPixmap
    im = img.contents
    raw = ctypes.string_at(im.data, im.bytes_per_line * h)
    rows = []
    for row in range(h):
        line = raw[row * im.bytes_per_line: row * im.bytes_per_line + w * 4]
        rgb = bytearray(w * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(b"\x00" + bytes(rgb))
    write_png(out, w, h, b"".join(rows))


def write_png(out, w, h, scanlines):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(scanlines, 6)) + chunk(b"IEND", b""))


def key(d, name, shift=False):
    code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(name.encode()))
    shift_code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(b"Shift_L"))
    if shift:
        xtst.XTestFakeKeyEvent(d, shift_code, 1, 0)
    xtst.XTestFakeKeyEvent(d, code, 1, 0)
    xtst.XTestFakeKeyEvent(d, code, 0, 0)
    if shift:
        xtst.XTestFakeKeyEvent(d, shift_code, 0, 0)
    x11.XSync(d, 0)


def main():
    display, what = sys.argv[1], sys.argv[2]
    d = x11.XOpenDisplay(display.encode())
    if not d:
        sys.exit("cannot open display " + display)
    if what == "shot":
        shot(d, sys.argv[3], [int(v) for v in sys.argv[4:8]] if len(sys.argv) >= 8 else None)
    elif what == "click":
        x, y = int(sys.argv[3]), int(sys.argv[4])
        xtst.XTestFakeMotionEvent(d, -1, x, y, 0)
        x11.XSync(d, 0)
        time.sleep(0.1)
        xtst.XTestFakeButtonEvent(d, 1, 1, 0)
        x11.XSync(d, 0)
        time.sleep(0.08)
        xtst.XTestFakeButtonEvent(d, 1, 0, 0)
        x11.XSync(d, 0)
    elif what == "key":
        key(d, sys.argv[3])
    elif what == "type":
        names = {".": "period", "_": "underscore", "-": "minus", " ": "space", "/": "slash"}
        for ch in sys.argv[3]:
            key(d, names.get(ch, ch), shift=ch.isupper() or ch == "_")
            time.sleep(0.03)
    else:
        sys.exit("unknown command " + what)


if __name__ == "__main__":
    main()
