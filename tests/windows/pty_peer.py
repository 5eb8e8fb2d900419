#!/usr/bin/env python3
"""Runs a Windows test under Wine with a Linux pseudo-terminal mapped as a COM
port, and plays the device's side of the line for it.

Usage: pty_peer.py COMNAME -- wine test.exe [arguments...]

The test finds this peer's control socket on 127.0.0.1 at the port in
MERVIX_PEER_PORT. Control lines, one per request, each answered by one line:

  RESET             a fresh pty, its slave linked as $WINEPREFIX/dosdevices/
                    <comname> (lower case, "com5")                 -> OK
  SEND <hex>        write the bytes to the line                    -> OK
  RECV <n> <ms>     read up to n bytes, waiting up to ms            -> DATA <hex>
  HANGUP            close the pty master (the device vanishes)     -> OK

The runner exits with the test's exit code.
"""
import os
import select
import socket
import subprocess
import sys
import time
import tty


class Line:
    def __init__(self, link):
        self.link = link
        self.master = -1

    def reset(self):
        self.hang_up()
        self.master, slave = os.openpty()
        # Raw line on the slave side: no echo, no line editing, no CR/LF changes.
        tty.setraw(slave)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(slave), self.link)
        os.close(slave)

    def hang_up(self):
        if self.master >= 0:
            os.close(self.master)
            self.master = -1

    def send(self, data):
        while data:
            data = data[os.write(self.master, data):]

    def receive(self, wanted, timeout_ms):
        deadline = time.monotonic() + timeout_ms / 1000.0
        data = b""
        while len(data) < wanted:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                break
            try:
                data += os.read(self.master, wanted - len(data))
            except OSError:
                break
        return data

    def close(self):
        self.hang_up()
        if os.path.lexists(self.link):
            os.remove(self.link)


def serve(connection, line):
    for request in connection.makefile("r"):
        words = request.split()
        if not words:
            continue
        try:
            if words[0] == "RESET":
                line.reset()
                reply = "OK"
            elif words[0] == "SEND":
                line.send(bytes.fromhex(words[1]) if len(words) > 1 else b"")
                reply = "OK"
            elif words[0] == "RECV":
                reply = "DATA " + line.receive(int(words[1]), int(words[2])).hex()
            elif words[0] == "HANGUP":
                line.hang_up()
                reply = "OK"
            else:
                reply = "ERROR unknown request " + words[0]
        except (OSError, ValueError, IndexError) as error:
            reply = "ERROR " + str(error).replace("\n", " ")
        connection.sendall((reply + "\n").encode())


def main():
    separator = sys.argv.index("--")
    line = Line(os.path.join(os.environ["WINEPREFIX"], "dosdevices", sys.argv[1].lower()))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    env = dict(os.environ, MERVIX_PEER_PORT=str(listener.getsockname()[1]))
    child = subprocess.Popen(sys.argv[separator + 1:], env=env)
    try:
        while child.poll() is None:
            if select.select([listener], [], [], 0.2)[0]:
                connection, _ = listener.accept()
                with connection:
                    serve(connection, line)
        return child.returncode
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        line.close()


if __name__ == "__main__":
    sys.exit(main())
