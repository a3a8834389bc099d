#!/usr/bin/env python3
"""A web folder for the music store's tests and benchmark.

Serves --root on 127.0.0.1 (a free port, printed as "PORT <n>" on the first
line) with Python's own directory pages, and a few answers a plain file server
does not give:

- a file FILE with a neighbour FILE.content-type is sent with that Content-Type
  (a Latin-1 info.json with or without its charset, say);
- every path with a component starting with "slow" is answered after --slow
  seconds (the other requests go on meanwhile);
- every path with a component starting with "big" gets a 200 answer of
  --big-bytes bytes that announces no length.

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

        def guess_type(self, path):
            override = path + ".content-type"
            if os.path.isfile(override):
                with open(override, encoding="ascii") as f:
                    return f.read().strip()
            return super().guess_type(path)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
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
