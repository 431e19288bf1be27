#!/usr/bin/env python3
"""A small image-board server for the tests and benchmarks.

It is reached as an HTTP proxy, so requests name their real host: the file served for
http://HOST/PATH is ROOT/HOST/PATH. ROOT/_routes.json (read on every request) can change how a
path answers:

  {"HOST/PATH": {"status": 404, "redirect": "http://...", "chunk": 1024, "delay": 0.1,
                 "stall_after": 2048, "stall_seconds": 30, "endless": true, "length": 9999,
                 "wait": 0.2, "times": 2, "retry_after": "2", "cut_after": 3000,
                 "no_length": true, "status_line": "HTTP/1.1  302 Found",
                 "transfer_encoding": "deflate", "etag": "\"v1\"", "last_modified": "..."}}

"endless" sends bytes without a length until the client goes away; "length" announces that
Content-Length whatever the body is. "wait" holds the reply back for that many seconds; the most
requests ever held back at once is kept in ROOT/_max_in_flight. With "times", the route's other
behaviours answer only the first that many requests, and the plain file every later one.
"retry_after" goes with "status" as a Retry-After header. "cut_after" closes the connection after
that many bytes of the file, sent with their full length or, with "no_length", with none (then
the close alone ends the body; "no_length" alone sends the whole file so, and paced by "chunk"
and "delay" too). "status_line" replaces
the status line of a "redirect". "transfer_encoding" sends the file in that transfer coding
(deflate, gzip and chunked are applied), ended by the close unless chunked. "etag" and
"last_modified" are sent as validators, and a request that carries the same value back in
If-None-Match or If-Modified-Since is answered 304.

"steps" makes a page that changes from one request to the next: a list of routes, the n-th
request of the path answered by the n-th of them (the last one answers every request after it).
A step's "file" names the file below ROOT served instead of the path's own, so that the steps
{"file": "v1", "etag": "\"1\""}, {"file": "v1", "etag": "\"1\""}, {"file": "v2"}, {"status": 404}
serve a thread page, answer 304 to a conditional request while it has not changed, serve a
longer version, and then say that the thread is gone.

Every request is appended to ROOT/_requests.log as "HOST/PATH<TAB>User-Agent". The server prints
its port on the first line of standard output and stops when standard input closes.
"""

import gzip
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse
import zlib


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    lock = threading.Lock()
    answered = {}  # requests answered so far, per route with "times"
    stepped = {}  # requests answered so far, per route with "steps"
    waiting = 0
    most_waiting = 0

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

    def _raw(self, status_line, headers, body, close):
        head = status_line + "\r\n" + "".join(f"{n}: {v}\r\n" for n, v in headers) + "\r\n"
        self.close_connection = close
        try:
            self.wfile.write(head.encode("latin-1") + body)
            self.wfile.flush()
        except OSError:
            pass

    def _wait(self, seconds):
        cls = Handler
        with cls.lock:
            cls.waiting += 1
            if cls.waiting > cls.most_waiting:
                cls.most_waiting = cls.waiting
                with open(os.path.join(self.root, "_max_in_flight"), "w", encoding="utf-8") as f:
                    f.write(str(cls.most_waiting))
        time.sleep(seconds)
        with cls.lock:
            cls.waiting -= 1

    def _step(self, key, steps):
        """The step of `steps` that answers this request of `key`."""
        with Handler.lock:
            count = Handler.stepped.get(key, 0)
            Handler.stepped[key] = count + 1
        return steps[min(count, len(steps) - 1)] if steps else {}

    def _special(self, key, route):
        """True while the route's behaviours still apply to this request of `key`."""
        if "times" not in route:
            return True
        with Handler.lock:
            count = Handler.answered.get(key, 0)
            Handler.answered[key] = count + 1
        return count < route["times"]

    def _send_encoded(self, body, coding):
        tokens = [t.strip().lower() for t in coding.split(",")]
        for token in tokens:
            if token == "deflate":
                body = zlib.compress(body)
            elif token == "gzip":
                body = gzip.compress(body)
        if "chunked" in tokens:
            framed = b"".join(b"%x\r\n" % len(body[i:i + 4096]) + body[i:i + 4096] + b"\r\n"
                              for i in range(0, len(body), 4096))
            self._raw("HTTP/1.1 200 OK", [("Transfer-Encoding", coding)], framed + b"0\r\n\r\n",
                      False)
        else:
            self._raw("HTTP/1.1 200 OK", [("Transfer-Encoding", coding), ("Connection", "close")],
                      body, True)

    def _send_cut(self, body, route):
        cut = route.get("cut_after", len(body))
        headers = [("Connection", "close")]
        if not route.get("no_length"):
            headers.append(("Content-Length", str(len(body))))
        self._raw("HTTP/1.1 200 OK", headers, body[:cut], True)

    def do_GET(self):
        key = self._key()
        with open(os.path.join(self.root, "_requests.log"), "a", encoding="utf-8") as log:
            log.write(f"{key}\t{self.headers.get('User-Agent', '')}\n")
        route = self._routes().get(key, {})
        if "steps" in route:
            route = self._step(key, route["steps"])
        if not self._special(key, route):
            route = {}
        if "wait" in route:
            self._wait(route["wait"])
        if route.get("endless"):
            self._send_endless()
            return
        if "redirect" in route:
            if "status_line" in route:
                self._raw(route["status_line"], [("Location", route["redirect"]),
                                                 ("Content-Length", "5")], b"moved", False)
            else:
                self._send(302, b"moved", [("Location", route["redirect"])])
            return
        path = os.path.normpath(os.path.join(self.root, route.get("file", key).lstrip("/")))
        if not path.startswith(os.path.abspath(self.root)) or not os.path.isfile(path):
            self._send(404, b"<html><body><h1>404 Not Found</h1></body></html>")
            return
        with open(path, "rb") as f:
            body = f.read()
        status = route.get("status", 200)
        validators = [(n, route[k]) for n, k in (("ETag", "etag"), ("Last-Modified", "last_modified"))
                      if k in route]
        if any(self.headers.get(n) == route[k] for n, k in
               (("If-None-Match", "etag"), ("If-Modified-Since", "last_modified")) if k in route):
            self._raw("HTTP/1.1 304 Not Modified", validators, b"", False)
            return
        if "transfer_encoding" in route:
            self._send_encoded(body, route["transfer_encoding"])
            return
        paced = any(k in route for k in ("chunk", "delay", "stall_after", "length"))
        if "cut_after" in route or (route.get("no_length") and not paced):
            self._send_cut(body, route)
            return
        if "retry_after" in route:
            validators.append(("Retry-After", route["retry_after"]))
        if not paced:
            self._send(status, body, validators)
            return
        self.send_response(status)
        if route.get("no_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(route.get("length", len(body))))
        self.end_headers()
        chunk = route.get("chunk", 4096)
        stall_after = route.get("stall_after", -1)
        for offset in range(0, len(body), chunk):
            if 0 <= stall_after <= offset:
                time.sleep(route.get("stall_seconds", 30))
                return
            try:
                self.wfile.write(body[offset:offset + chunk])
                self.wfile.flush()
            except OSError:  # the client went away, as one that refuses the rest of a body does
                self.close_connection = True
                return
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
