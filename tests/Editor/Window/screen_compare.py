"""Screenshots of an X display compared with reference PNGs, with a tolerance.

Images travel as raw RGB bytes: the screen is read with Xlib through ctypes and the PNGs are written and read
with zlib (ffmpeg reads a PNG written by another tool), so nothing beyond the standard library is needed. A pixel
differs when one of its channels is more than `tolerance` away from the reference; a screen matches when at most
`max_fraction` of its pixels differ. Identical rows are skipped whole, so a matching screen costs little more than
its grab.

A state is checked by grabbing until the screen matches or a generous time has passed, so a frame that is still
being drawn under load is waited for rather than failed; only the last grab is reported.

The comparisons run unless VORLEN_CHECK_SCREENS=0; VORLEN_UPDATE_SCREENS=1 writes the references again from what
the screen shows (then look at every one).
"""

import ctypes
import os
import struct
import subprocess
import time
import zlib

UPDATE_VARIABLE = "VORLEN_UPDATE_SCREENS"
CHECK_VARIABLE = "VORLEN_CHECK_SCREENS"


def wanted():
    """Whether the screens are compared (or written): on unless VORLEN_CHECK_SCREENS=0."""
    return os.environ.get(UPDATE_VARIABLE) == "1" or os.environ.get(CHECK_VARIABLE, "1") != "0"


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class _Display:
    """The X server's screen, read in-process: a grab costs milliseconds, not a program start.

    The screen is put together from its shown top-level windows, each read on its own, bottom to top. Reading the
    root window instead is not reliable: once a window of another depth has been shown (a translucent popover, which
    the server composites itself), the server at times returns the root's first row for every row past some point,
    for minutes on end, while the windows read on their own are right all along.
    """

    ALL_PLANES = ctypes.c_ulong(-1 % (1 << (8 * ctypes.sizeof(ctypes.c_ulong))))
    Z_PIXMAP = 2
    IS_VIEWABLE = 2

    def __init__(self, name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                        ctypes.POINTER(ctypes.c_uint)]
        self.x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                  ctypes.POINTER(_XWindowAttributes)]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        self.x11.XSetErrorHandler.restype = ctypes.c_void_p
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window may go between listing and reading it: its error is noted rather than ending the program.
        self.errors = 0
        self.handler = _X_ERROR_HANDLER(self.error)
        self.x11.XSetErrorHandler(self.handler)
        self.display = self.x11.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open the display " + name)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def error(self, display, event):
        self.errors += 1
        return 0

    def windows(self):
        """The shown children of the root, bottom to top, as (id, x, y, width, height)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            raise RuntimeError("could not list the windows")
        found = []
        try:
            for index in range(count.value):
                attributes = _XWindowAttributes()
                if (self.x11.XGetWindowAttributes(self.display, children[index], ctypes.byref(attributes)) and
                        attributes.map_state == self.IS_VIEWABLE):
                    found.append((children[index], attributes.x + attributes.border_width,
                                  attributes.y + attributes.border_width, attributes.width, attributes.height))
        finally:
            if children:
                self.x11.XFree(children)
        return found

    def grab(self, width, height):
        """The screen as RGB bytes, or None when a window changed while it was read (read again)."""
        self.errors = 0
        rgb = bytearray(width * height * 3)
        for window, x, y, window_width, window_height in self.windows():
            left, top = max(x, 0), max(y, 0)
            right, bottom = min(x + window_width, width), min(y + window_height, height)
            if right <= left or bottom <= top:
                continue
            image = self.x11.XGetImage(self.display, window, left - x, top - y, right - left, bottom - top,
                                       self.ALL_PLANES, self.Z_PIXMAP)
            if not image:
                return None
            try:
                header = image.contents
                if header.bits_per_pixel != 32 or header.byte_order != 0 or header.red_mask != 0xFF0000:
                    raise RuntimeError("the screen is not 32-bit little-endian RGB")
                raw = ctypes.string_at(header.data, header.bytes_per_line * (bottom - top))
                stride = header.bytes_per_line
            finally:
                self.x11.XDestroyImage(image)
            span = right - left
            for row in range(bottom - top):
                line = raw[row * stride:row * stride + span * 4]
                start = ((top + row) * width + left) * 3
                rgb[start:start + span * 3:3] = line[2::4]
                rgb[start + 1:start + span * 3:3] = line[1::4]
                rgb[start + 2:start + span * 3:3] = line[0::4]
        self.x11.XSync(self.display, 0)
        return None if self.errors else bytes(rgb)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def _png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


class Screens:
    def __init__(self, display, size, references, output, tolerance=24, max_fraction=0.002, enabled=True):
        self.display = display
        self.width, self.height = size
        self.references = references
        self.output = output
        self.tolerance = tolerance
        self.max_fraction = max_fraction
        self.update = os.environ.get(UPDATE_VARIABLE) == "1"
        self.enabled = enabled and wanted()
        self.x = None
        self.failures = []
        os.makedirs(output, exist_ok=True)

    def grab(self, timeout=60.0):
        """The whole screen as RGB bytes; the pointer is not part of it."""
        if self.x is None:
            self.x = _Display(self.display)
        deadline = time.monotonic() + timeout
        while True:
            grabbed = self.x.grab(self.width, self.height)
            if grabbed is not None:
                return grabbed
            if time.monotonic() > deadline:
                raise RuntimeError("the windows kept changing while the screen was read")
            time.sleep(0.1)

    def settled(self, responsive, quiet=3.0, timeout=120.0):
        """A screen that stayed the same for `quiet` seconds while the program kept answering."""
        deadline = time.monotonic() + timeout
        current = self.grab()
        since = time.monotonic()
        while time.monotonic() - since < quiet and time.monotonic() < deadline:
            time.sleep(0.2)
            answered = responsive()
            grabbed = self.grab()
            if grabbed != current or not answered:
                current, since = grabbed, time.monotonic()
        return current

    def read_png(self, path):
        """RGB bytes of an 8-bit RGB PNG without row filters (as written here); ffmpeg reads any other."""
        with open(path, "rb") as file:
            data = file.read()
        position, header, compressed = 8, None, []
        while position < len(data):
            length, kind = struct.unpack(">I4s", data[position:position + 8])
            body = data[position + 8:position + 8 + length]
            if kind == b"IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                compressed.append(body)
            position += 12 + length
        if header is not None and header[2:] == (8, 2, 0, 0, 0):
            width, height = header[:2]
            rows = zlib.decompress(b"".join(compressed))
            stride = width * 3 + 1
            if all(rows[row * stride] == 0 for row in range(height)):
                return b"".join(rows[row * stride + 1:(row + 1) * stride] for row in range(height))
        read = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24",
                               "pipe:1"], capture_output=True, timeout=60)
        if read.returncode != 0:
            raise RuntimeError("could not read %s: %s" % (path, read.stderr.decode(errors="replace")))
        return read.stdout

    def write_png(self, path, pixels):
        """An 8-bit RGB PNG, written to a temporary name and renamed into place."""
        stride = self.width * 3
        rows = b"".join(b"\0" + pixels[row * stride:(row + 1) * stride] for row in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        temporary = path + ".part"
        with open(temporary, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header) +
                       _png_chunk(b"IDAT", zlib.compress(rows, 9)) + _png_chunk(b"IEND", b""))
        os.replace(temporary, path)

    def close(self):
        if self.x is not None:
            self.x.close()
            self.x = None

    def differing(self, actual, reference, limit=None):
        """Indices of the pixels beyond the tolerance; stops after `limit` of them."""
        tolerance = self.tolerance
        stride = self.width * 3
        found = []
        for row in range(self.height):
            start = row * stride
            a = actual[start:start + stride]
            b = reference[start:start + stride]
            if a == b:
                continue
            for offset in range(0, stride, 3):
                if (abs(a[offset] - b[offset]) > tolerance or abs(a[offset + 1] - b[offset + 1]) > tolerance or
                        abs(a[offset + 2] - b[offset + 2]) > tolerance):
                    found.append(row * self.width + offset // 3)
            if limit is not None and len(found) > limit:
                break
        return found

    def diff_image(self, actual, pixels):
        """The actual screen darkened, with the differing pixels in red."""
        image = bytearray(actual.translate(bytes(value // 4 for value in range(256))))
        for pixel in pixels:
            image[pixel * 3:pixel * 3 + 3] = b"\xff\x00\x00"
        return bytes(image)

    def check(self, name, responsive, timeout=120.0):
        """Waits for the screen to match screens/<name>.png; a mismatch is recorded, not raised.

        `responsive` asks the program something and is true when it answered: a grab counts only after the program
        has run its event loop again, so a window whose drawing is held up is waited for.
        """
        if not self.enabled:
            return
        reference_path = os.path.join(self.references, name + ".png")
        if self.update:
            self.write_png(reference_path, self.settled(responsive))
            print("screen %s: reference written to %s" % (name, reference_path))
            return
        actual_path = os.path.join(self.output, name + "-actual.png")
        if not os.path.exists(reference_path):
            self.write_png(actual_path, self.settled(responsive))
            self.failures.append("%s: no reference %s; the screen is in %s (%s=1 writes the references)" %
                                 (name, reference_path, actual_path, UPDATE_VARIABLE))
            return
        reference = self.read_png(reference_path)
        if len(reference) != self.width * self.height * 3:
            self.write_png(actual_path, self.grab())
            self.failures.append("%s: the reference is not %dx%d; the screen is in %s" %
                                 (name, self.width, self.height, actual_path))
            return
        allowed = int(self.max_fraction * self.width * self.height)
        deadline = time.monotonic() + timeout
        while True:
            responsive()
            actual = self.grab()
            if len(self.differing(actual, reference, allowed)) <= allowed:
                print("screen %s: matches" % name)
                return
            if time.monotonic() > deadline:
                break
            time.sleep(0.2)
        pixels = self.differing(actual, reference)
        diff_path = os.path.join(self.output, name + "-diff.png")
        self.write_png(actual_path, actual)
        self.write_png(diff_path, self.diff_image(actual, pixels))
        self.failures.append("%s: %.3f%% of the pixels differ (at most %.3f%% may); actual %s, diff %s" %
                             (name, len(pixels) * 100 / (self.width * self.height), self.max_fraction * 100,
                              actual_path, diff_path))
