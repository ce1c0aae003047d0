#!/usr/bin/env python3
"""Loopback HTTP server for the open path tests: serves files of one folder, and a few
special paths. Prints its port on the first line of stdout, then serves until killed."""
import http.server
import os
import sys
import time

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if path.startswith("/slow"):
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x")
            self.wfile.flush()
            time.sleep(5)
            return
        if path.startswith("/big"):
            size = 64 << 20
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            try:
                chunk = b"\0" * (1 << 16)
                for _ in range(size >> 16):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if path.startswith("/redirect-same/"):
            self.send_response(302)
            self.send_header("Location", "/" + path[len("/redirect-same/"):])
            self.end_headers()
            return
        if path.startswith("/redirect-away/"):
            port = self.server.server_address[1]
            self.send_response(302)
            self.send_header("Location", "http://localhost:%d/%s" % (port, path[len("/redirect-away/"):]))
            self.end_headers()
            return
        name = os.path.join(ROOT, path.lstrip("/"))
        if not os.path.isfile(name):
            self.send_error(404)
            return
        with open(name, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
