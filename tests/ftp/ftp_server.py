"""Loopback FTP server for the tests: python3 ftp_server.py USER PASSWORD ROOT [--no-mlsd]

Listens on 127.0.0.1 on a free port, which it prints on the first line of its output. A STOR of a
name containing "hangup" makes it drop the connection in the middle of the transfer; one containing
"slow" holds the server for half a second first; one containing "refused" is answered with 553. A
folder whose name contains "nolist" can be entered but not listed. Names travel as the bytes they are on disk, also when they are not UTF-8.
"""
import asynchat
import logging
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def main():
    user, password, root = sys.argv[1:4]
    no_mlsd = "--no-mlsd" in sys.argv[4:]
    config_logging(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")

    class Handler(FTPHandler):
        if no_mlsd:
            proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}

        # Bytes that are not UTF-8 pass through as they are, as on an old Shift_JIS server.
        unicode_errors = "surrogateescape"

        def push(self, s):
            asynchat.async_chat.push(self, s.encode("utf8", self.unicode_errors))

        def refuse_listing(self, path):
            if "nolist" in os.path.basename(path.rstrip("/")):
                self.respond("550 Permission denied.")
                return True
            return False

        def ftp_LIST(self, path):
            return None if self.refuse_listing(path) else super().ftp_LIST(path)

        def ftp_MLSD(self, path):
            return None if self.refuse_listing(path) else super().ftp_MLSD(path)

        def ftp_STOR(self, file, mode="w"):
            name = os.path.basename(file)
            if "hangup" in name:
                self.respond("150 File status okay. About to open data connection.")
                self.close()
                return None
            if "refused" in name:
                self.respond("553 Quota exceeded, file not stored.")
                return None
            if "slow" in name:
                time.sleep(0.5)
            return super().ftp_STOR(file, mode)

    Handler.authorizer = authorizer
    Handler.timeout = 60
    Handler.auth_failed_timeout = 0.1
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
