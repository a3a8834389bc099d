#!/usr/bin/env python3
"""A static web host for tests, as plain as the cheapest ones: it serves the
files of a folder and a folder's index.html, but makes no directory pages of
its own (a folder without index.html answers 404).

Usage: static_host.py ROOT   -- prints the port it listens on (127.0.0.1), then serves until killed.
"""
import functools
import http.server
import sys


class NoDirectoryPages(http.server.SimpleHTTPRequestHandler):
    # SimpleHTTPRequestHandler answers a folder with its index.html when there
    # is one and calls list_directory otherwise; that is the part switched off.
    def list_directory(self, path):
        self.send_error(404, "No index page here")
        return None

    def log_message(self, format, *args):
        pass


def main():
    handler = functools.partial(NoDirectoryPages, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print(server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
