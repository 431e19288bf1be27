#!/usr/bin/env python3
"""Starts test board servers for test programs that cannot start one themselves: the Windows test
programs, which run under Wine and cannot start a Linux program.

The broker listens on a free loopback port and writes that port to the file named by its first
argument. A test connects, sends one line, the Linux path of the server's root folder, and gets
one line back, the port of a board_server.py started for that root. The server stops when the
test closes the connection, as one started by a Linux test stops when its standard input closes.
The broker runs until it is killed.
"""

import os
import socket
import subprocess
import sys
import threading

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "board_server.py")
MOST_PATH_BYTES = 65536


def serve(connection):
    with connection:
        request = b""
        while not request.endswith(b"\n"):
            chunk = connection.recv(4096)
            if not chunk or len(request) > MOST_PATH_BYTES:
                return
            request += chunk
        root = request[:-1].decode("utf-8", "surrogateescape")
        server = subprocess.Popen([sys.executable, SERVER, root], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        try:
            connection.sendall(server.stdout.readline())
            while connection.recv(4096):
                pass  # the test holds the server until it closes the connection
        except OSError:
            pass
        finally:
            server.stdin.close()
            server.wait()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    with open(sys.argv[1] + ".new", "w") as port_file:
        port_file.write("%d\n" % listener.getsockname()[1])
    os.rename(sys.argv[1] + ".new", sys.argv[1])  # the reader never sees half a number
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
