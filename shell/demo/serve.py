#!/usr/bin/env python3
"""The demo portal: serves this folder's index.html for the client's index.php on 127.0.0.1,
with the path of the project's sample drawing filled in, which the page opens on load.

Usage: serve.py PORT_FILE  -- picks a free port, writes it to PORT_FILE, serves until killed.
"""
import http.server
import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
SAMPLE = HERE.parent.parent / "examples" / "sample.dxf"


def page():
    # The path goes in as the inside of a JSON string, so no character of it ends the literal.
    quoted = json.dumps(str(SAMPLE))[1:-1]
    return (HERE / "index.html").read_text(encoding="utf-8").replace("{{SAMPLE}}", quoted).encode()


PAGE = page()


class Portal(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?")[0] not in ("/", "/index.php"):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Portal)
pathlib.Path(sys.argv[1]).write_text(str(server.server_address[1]))
server.serve_forever()
