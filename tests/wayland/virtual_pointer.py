"""A virtual pointer (zwlr_virtual_pointer_v1) on a headless sway, spoken in the Wayland wire
protocol directly, so that tests need no tool for it.

A headless sway started without input devices has a seat without a pointer: clients get no
wl_pointer, and sway's `seat - cursor` commands reach nobody. While a VirtualPointer is open the
seat has a pointer device; it also moves and clicks itself (absolute positions in the layout)."""

import os
import socket
import struct
import time

BTN_LEFT, BTN_RIGHT = 0x110, 0x111


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class VirtualPointer:
    def __init__(self, runtime_dir, display):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.path.join(runtime_dir, display))
        self.next_id = 2
        self.buffer = b""
        registry = self._new_id()
        self._send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        globals_ = {}
        done = self._sync()
        while True:
            sender, opcode, body = self._read()
            if sender == registry and opcode == 0:  # global
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
                globals_[interface] = (name, version)
            elif sender == done:
                break
        if "zwlr_virtual_pointer_manager_v1" not in globals_ or "wl_seat" not in globals_:
            raise RuntimeError("the compositor offers no virtual pointer")
        seat = self._bind(registry, "wl_seat", globals_["wl_seat"][0], 1)
        manager = self._bind(registry, "zwlr_virtual_pointer_manager_v1",
                             globals_["zwlr_virtual_pointer_manager_v1"][0], 1)
        self.pointer = self._new_id()
        # create_virtual_pointer(seat, id)
        self._send(manager, 0, struct.pack("<II", seat, self.pointer))
        self._sync_wait()

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, target, opcode, body=b""):
        self.sock.sendall(struct.pack("<II", target, ((8 + len(body)) << 16) | opcode) + body)

    def _read(self):
        while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from(
                "<I", self.buffer, 4)[0] >> 16):
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += chunk
        sender, word = struct.unpack_from("<II", self.buffer)
        size = word >> 16
        body = self.buffer[8:size]
        self.buffer = self.buffer[size:]
        return sender, word & 0xFFFF, body

    def _sync(self):
        callback = self._new_id()
        self._send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        return callback

    def _sync_wait(self):
        done = self._sync()
        while True:
            sender, opcode, body = self._read()
            if sender == 1 and opcode == 0:  # wl_display.error
                raise RuntimeError("protocol error: %r" % body)
            if sender == done:
                return

    def _bind(self, registry, interface, name, version):
        new = self._new_id()
        self._send(registry, 0, struct.pack("<I", name) + _string(interface) +
                   struct.pack("<II", version, new))
        return new

    def _time(self):
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move_to(self, x, y, extent):
        """To (x, y) of a layout of extent (width, height)."""
        self._send(self.pointer, 1, struct.pack("<IIIII", self._time(), int(x), int(y),
                                                extent[0], extent[1]))  # motion_absolute
        self._send(self.pointer, 4, struct.pack("<I", self._time()))  # frame
        self._sync_wait()

    def button(self, code, pressed):
        self._send(self.pointer, 2, struct.pack("<III", self._time(), code, 1 if pressed else 0))
        self._send(self.pointer, 4, struct.pack("<I", self._time()))
        self._sync_wait()

    def close(self):
        self.sock.close()
