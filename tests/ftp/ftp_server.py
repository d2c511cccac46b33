"""Loopback FTP server for the tests:
python3 ftp_server.py USER PASSWORD ROOT [--no-mlsd] [--tls PEMFILE] [--log FILE] [--port N]

Listens on 127.0.0.1 on a free port (or on N), which it prints on the first line of its output. A STOR of a
name containing "hangup" makes it drop the connection in the middle of the transfer; one containing
"slow" holds the server for half a second first; one containing "refused" is answered with 553; one
containing "stall" leaves the start of the file ("part") on disk, as a transfer cut off half way
does, and is never answered, so the client waits there until it gives up or is stopped. A
folder whose name contains "nolist" can be entered but not listed. An RNTO onto an existing file
whose name contains "noreplace" is refused, as by servers that rename only onto a free name; an RNFR
of a name containing "norename" is refused, as by servers that rename nothing. Names travel as the bytes they
are on disk, also when they are not UTF-8.

With --tls the server offers AUTH TLS with the self-signed certificate and key in PEMFILE, made
there first when the file does not exist (a new file is a new key: a changed certificate). With
--log every command verb the server receives is appended to FILE, one a line.
"""
import asynchat
import datetime
import logging
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def option(name):
    args = sys.argv[4:]
    return args[args.index(name) + 1] if name in args and args.index(name) + 1 < len(args) else None


def make_certificate(path):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([
        x509.NameAttribute(NameOID.COMMON_NAME, "ftp.test.example"),
        x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Korvane Test"),
    ])
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .sign(key, hashes.SHA256()))
    with open(path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
        f.write(cert.public_bytes(serialization.Encoding.PEM))


def main():
    user, password, root = sys.argv[1:4]
    no_mlsd = "--no-mlsd" in sys.argv[4:]
    tls = option("--tls")
    log = option("--log")
    config_logging(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")

    base = FTPHandler
    if tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        if not os.path.exists(tls):
            make_certificate(tls)

        class DataHandler(TLS_DTPHandler):
            # A client opens TLS on a data connection before it names the transfer; pyftpdlib
            # would take that early traffic for a hang-up.
            def readable(self):
                return True if self._ssl_accepting else super().readable()

        class TlsHandler(TLS_FTPHandler):
            dtp_handler = DataHandler

        base = TlsHandler

    class Handler(base):
        if no_mlsd:
            proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in ("MLSD", "MLST")}

        # Bytes that are not UTF-8 pass through as they are, as on an old Shift_JIS server.
        unicode_errors = "surrogateescape"

        def push(self, s):
            asynchat.async_chat.push(self, s.encode("utf8", self.unicode_errors))

        def pre_process_command(self, line, cmd, arg):
            if log:
                with open(log, "a") as f:
                    f.write(cmd + "\n")
            return super().pre_process_command(line, cmd, arg)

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
            if "stall" in name:
                with open(file, "wb") as f:
                    f.write(b"part")
                return None
            if "refused" in name:
                self.respond("553 Quota exceeded, file not stored.")
                return None
            if "slow" in name:
                time.sleep(0.5)
            return super().ftp_STOR(file, mode)

        def ftp_RNFR(self, path):
            if "norename" in os.path.basename(path):
                self.respond("502 Command not implemented.")
                return None
            return super().ftp_RNFR(path)

        def ftp_RNTO(self, path):
            if "noreplace" in os.path.basename(path) and os.path.exists(path):
                self._rnfr = None
                self.respond("553 Cannot rename onto an existing file.")
                return None
            return super().ftp_RNTO(path)

    if tls:
        Handler.certfile = tls
    Handler.authorizer = authorizer
    Handler.timeout = 60
    Handler.auth_failed_timeout = 0.1
    server = FTPServer(("127.0.0.1", int(option("--port") or 0)), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
