#!/usr/bin/env python3
"""Loopback FTP server for the open path tests: user "page" with password "secret" reads one
folder. Prints its port on the first line of stdout, then serves until killed."""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.disable(logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user("page", "secret", sys.argv[1], perm="elr")
handler = FTPHandler
handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
