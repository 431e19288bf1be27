#!/usr/bin/env python3
"""A small image-board server for the tests and benchmarks.

It is reached as an HTTP proxy, so requests name their real host: the file served for
http://HOST/PATH is ROOT/HOST/PATH. ROOT/_routes.json (read on every request) can change how a
path answers:

  {"HOST/PATH": {"status": 404, "redirect": "http://...", "chunk": 1024, "delay": 0.1,
                 "stall_after": 2048, "stall_seconds": 30, "endless": true, "length": 9999}}

"endless" sends bytes without a length until the client goes away; "length" announces that
Content-Length whatever the body is.

Every request is appended to ROOT/_requests.log as "HOST/PATH<TAB>User-Agent". The server prints
its port on the first line of standard output and stops when standard input closes.
"""

import http.server
import json
import os
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def _key(self):
        url = urllib.parse.urlsplit(self.path)
        host = url.netloc or self.headers.get("Host", "")
        return host.split(":")[0] + urllib.parse.unquote(url.path)

    def _routes(self):
        try:
            with open(os.path.join(self.root, "_routes.json"), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def _send(self, status, body, headers=()):
        # Headers and body leave in one write: written apart, a small reply on a kept-alive
        # connection waits for the client's delayed ACK (about 40 ms) before its body goes out.
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self._headers_buffer.append(b"\r\n" + body)
        self.flush_headers()

    def _send_endless(self):
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        block = b"<p>" + b"x" * 65536 + b"</p>"
        try:
            while True:
                self.wfile.write(block)
        except OSError:
            pass

    def do_GET(self):
        key = self._key()
        with open(os.path.join(self.root, "_requests.log"), "a", encoding="utf-8") as log:
            log.write(f"{key}\t{self.headers.get('User-Agent', '')}\n")
        route = self._routes().get(key, {})
        if route.get("endless"):
            self._send_endless()
            return
        if "redirect" in route:
            self._send(302, b"moved", [("Location", route["redirect"])])
            return
        path = os.path.normpath(os.path.join(self.root, key.lstrip("/")))
        if not path.startswith(os.path.abspath(self.root)) or not os.path.isfile(path):
            self._send(404, b"<html><body><h1>404 Not Found</h1></body></html>")
            return
        with open(path, "rb") as f:
            body = f.read()
        status = route.get("status", 200)
        if not any(k in route for k in ("chunk", "delay", "stall_after", "length")):
            self._send(status, body)
            return
        self.send_response(status)
        self.send_header("Content-Length", str(route.get("length", len(body))))
        self.end_headers()
        chunk = route.get("chunk", 4096)
        stall_after = route.get("stall_after", -1)
        for offset in range(0, len(body), chunk):
            if 0 <= stall_after <= offset:
                time.sleep(route.get("stall_seconds", 30))
                return
            self.wfile.write(body[offset:offset + chunk])
            self.wfile.flush()
            time.sleep(route.get("delay", 0))


def main():
    Handler.root = os.path.abspath(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test that started us has gone when this returns


if __name__ == "__main__":
    main()
