#!/usr/bin/env python3
"""A web folder for the music store's tests and benchmark.

Serves --root on 127.0.0.1 (--port, or a free one; printed as "PORT <n>" on the first
line) with Python's own directory pages, and a few answers a plain file server
does not give:

- a file FILE with a neighbour FILE.content-type is sent with that Content-Type
  (a Latin-1 info.json with or without its charset, say);
- every path with a component starting with "slow" is answered after --slow
  seconds (the other requests go on meanwhile);
- every path with a component starting with "big" gets a 200 answer of
  --big-bytes bytes that announces no length;
- a path whose first component starts with "cut" is the file of the rest of
  the path, announced whole but cut off after a quarter of its bytes (the
  connection is closed);
- a path whose first component starts with "drip" is the file of the rest of
  the path, announced whole and sent one byte every --drip seconds.

It ends when its standard input ends (the test that started it has gone).
"""
import argparse
import http.server
import os
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--slow", type=float, default=3.0)
    parser.add_argument("--big-bytes", type=int, default=4 * 1024 * 1024)
    parser.add_argument("--drip", type=float, default=1.0)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=root, **kw)

        def log_message(self, *a):
            pass

        def _parts(self):
            return [p for p in self.path.split("?")[0].split("/") if p]

        def do_GET(self):
            parts = self._parts()
            if any(p.startswith("slow") for p in parts):
                time.sleep(args.slow)
            if parts and (parts[0].startswith("cut") or parts[0].startswith("drip")):
                self._send_partly(parts)
                return
            if any(p.startswith("big") for p in parts):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Connection", "close")
                self.end_headers()
                chunk = b"<a href='x.xml'>x</a>" * 3000
                sent = 0
                try:
                    while sent < args.big_bytes:
                        self.wfile.write(chunk)
                        sent += len(chunk)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                self.close_connection = True
                return
            super().do_GET()

        def _send_partly(self, parts):
            path = os.path.join(root, *parts[1:])
            if not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                if parts[0].startswith("cut"):
                    self.wfile.write(data[: len(data) // 4])
                else:
                    for i in range(len(data)):
                        self.wfile.write(data[i : i + 1])
                        self.wfile.flush()
                        time.sleep(args.drip)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True

        def guess_type(self, path):
            override = path + ".content-type"
            if os.path.isfile(override):
                with open(override, encoding="ascii") as f:
                    return f.read().strip()
            return super().guess_type(path)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", args.port), Handler)
    print("PORT", server.server_address[1], flush=True)

    # The program that started us holds our standard input open; when it ends
    # (even by a crash) the input ends too, and so do we.
    def watch_parent():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            server.shutdown()

    threading.Thread(target=watch_parent, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
