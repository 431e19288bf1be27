#!/usr/bin/env python3
"""Checks that wan-relay carries a connection as a wide-area link would, by the clock:

relay_check.py [RELAY]     (default build/bench/wan-relay; RTT 100 ms)

- a new connection's first reply byte comes after 2 round trips (handshake, request, reply);
- a second request on that connection takes 1 round trip;
- 1 MB on a new connection takes the rounds of slow start from a 10-segment window;
- a half-close reaches the server, whose last bytes and close still reach the client;
- under --rate-mbit, two connections at once share the cap.
Each time must be within 15% (and 15 ms) of the expectation. A benchmark tool's check: it uses
the clock, so it is run by hand, not by the test suite.
"""

import math
import socket
import subprocess
import sys
import threading
import time

RTT = 0.1
SEGMENT = 1460


def serve(listener):
    """Answers each line "N" with N bytes; at the client's end, sends "bye" and closes."""
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=answer, args=(connection,), daemon=True).start()


def answer(connection):
    with connection, connection.makefile("rb") as lines:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for line in lines:
            connection.sendall(b"x" * int(line))
        connection.sendall(b"bye")


def start_relay(relay, server_port, *extra):
    process = subprocess.Popen(
        [relay, "--listen", "0", "--to", f"127.0.0.1:{server_port}", "--rtt-ms",
         str(RTT * 1000), *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return process, int(process.stdout.readline())


def receive(connection, count):
    got = 0
    while got < count:
        chunk = connection.recv(min(1 << 20, count - got))
        if not chunk:
            raise RuntimeError(f"connection ended after {got} of {count} bytes")
        got += len(chunk)


def slow_start_rounds(size):
    """Round trips until `size` bytes have been sent from a 10-segment window that doubles."""
    return math.ceil(math.log2(size / (10 * SEGMENT) + 1))


def slow_start_loss(bytes_per_second):
    """Seconds a new connection leaves a link of that rate idle while its window grows to the
    rate's bytes per round trip."""
    full, window, loss = bytes_per_second * RTT, 10 * SEGMENT, 0.0
    while window < full:
        loss += (full - window) / bytes_per_second
        window *= 2
    return loss


failures = []


def expect(what, seconds, expected):
    ok = abs(seconds - expected) <= max(0.15 * expected, 0.015)
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {seconds * 1000:.0f} ms, expected "
          f"{expected * 1000:.0f} ms")
    if not ok:
        failures.append(what)


def fetch_on_new_connection(port, size):
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port)) as connection:
        connection.sendall(f"{size}\n".encode())
        receive(connection, size)
        return time.monotonic() - start


def main():
    relay = sys.argv[1] if len(sys.argv) > 1 else "build/bench/wan-relay"
    listener = socket.create_server(("127.0.0.1", 0))
    threading.Thread(target=serve, args=(listener,), daemon=True).start()
    server_port = listener.getsockname()[1]

    process, port = start_relay(relay, server_port)
    try:
        with socket.create_connection(("127.0.0.1", port)) as connection:
            start = time.monotonic()
            connection.sendall(b"1\n")
            receive(connection, 1)
            expect("first byte on a new connection", time.monotonic() - start, 2 * RTT)
            start = time.monotonic()
            connection.sendall(b"1\n")
            receive(connection, 1)
            expect("second request on the connection", time.monotonic() - start, RTT)
            start = time.monotonic()
            connection.shutdown(socket.SHUT_WR)
            receive(connection, 3)
            if connection.recv(1) != b"":
                failures.append("close after the half-close")
            expect("half-close, the server's last bytes and close", time.monotonic() - start,
                   RTT)
        size = 1_000_000
        # Handshake, request, then the rounds of slow start, the last one arriving half a round
        # trip after it left.
        expect("1 MB on a new connection", fetch_on_new_connection(port, size),
               RTT + RTT / 2 + (slow_start_rounds(size) - 1) * RTT + RTT / 2)
    finally:
        process.terminate()
        print("relay:", process.communicate()[1].strip())

    mbit, size = 80, 5_000_000
    process, port = start_relay(relay, server_port, "--rate-mbit", str(mbit))
    try:
        times = []
        threads = [threading.Thread(target=lambda: times.append(
            fetch_on_new_connection(port, size))) for _ in range(2)]
        start = time.monotonic()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        # The cap's time for both, the rounds in which their windows were still smaller than
        # their share, and the handshake, the request and the last byte's trip.
        rate = mbit * 1e6 / 8
        expect(f"2 x 5 MB at once under {mbit} Mbit/s", time.monotonic() - start,
               2 * size / rate + slow_start_loss(rate / 2) + 2 * RTT)
        expect("the slower of the two, as the faster", max(times), min(times))
    finally:
        process.terminate()
        print("relay:", process.communicate()[1].strip())

    if failures:
        print("failed:", ", ".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
