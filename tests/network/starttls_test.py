"""STARTTLS as the client does it, against a scripted SMTP server in Python
whose TLS is Python's ssl module: the client (smtp_client_tool, natively
or under Wine) makes one send_mail call per case. The server records every
command it reads, in clear and inside TLS, and every byte of the wire.

Usage: starttls_test.py RUN_PREFIX TOOL [unittest args]
"""
import os
import socket
import ssl
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import postlib  # noqa: E402
import tls_fixtures  # noqa: E402

RUNNER = TOOL = None
CERTS = None

# A message with a line that no command contains, to find on the wire.
MESSAGE = [b"Subject: test", b"", b"TARNWICK-SECRET-LINE body of the report", b".dot"]
MESSAGE_SIZE = sum(len(line) + 2 for line in MESSAGE)


class Session:
    """One connection of the scripted server: lines in clear or, after
    start_tls, through an SSLObject on memory buffers."""

    def __init__(self, sock):
        self.sock = sock
        self.wire = bytearray()
        self.pending = bytearray()
        self.tls = None
        self.clear_lines = []
        self.tls_lines = []

    def _receive(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError("client closed")
        self.wire += data
        return data

    def _flush(self):
        data = self.outgoing.read()
        if data:
            self.sock.sendall(data)

    def _fill(self):
        if self.tls is None:
            self.pending += self._receive()
            return
        while True:
            try:
                self.pending += self.tls.read(65536)
                return
            except ssl.SSLWantReadError:
                self.incoming.write(self._receive())

    def line(self):
        while b"\r\n" not in self.pending:
            self._fill()
        line, _, rest = bytes(self.pending).partition(b"\r\n")
        self.pending = bytearray(rest)
        (self.tls_lines if self.tls else self.clear_lines).append(line)
        return line

    def send(self, text):
        data = text.encode()
        if self.tls is None:
            self.sock.sendall(data)
        else:
            self.tls.write(data)
            self._flush()

    def start_tls(self, context):
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        while True:
            try:
                self.tls.do_handshake()
                self._flush()
                return
            except ssl.SSLWantReadError:
                self._flush()
                self.incoming.write(self._receive())


class Server(threading.Thread):
    """Plays one SMTP session on a free loopback port. ehlo: the keyword
    lines of the EHLO reply; context: the server's TLS (None: no STARTTLS
    offered)."""

    def __init__(self, context=None, ehlo=("SIZE 100000",)):
        super().__init__(daemon=True)
        self.context, self.ehlo = context, list(ehlo) + (["STARTTLS"] if context else [])
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.session = None
        self.error = None
        self.start()

    def ehlo_reply(self, session):
        # Inside TLS STARTTLS is offered no more.
        keywords = [k for k in self.ehlo if k != "STARTTLS"] if session.tls else self.ehlo
        lines = ["mail.tarnwick.test"] + keywords
        return "".join(f"250{'-' if i < len(lines) - 1 else ' '}{text}\r\n" for i, text in enumerate(lines))

    def run(self):
        self.listener.settimeout(60)
        try:
            conn, _ = self.listener.accept()
        except OSError as error:
            self.error = error
            return
        conn.settimeout(30)
        self.session = s = Session(conn)
        try:
            s.send("220 mail.tarnwick.test ESMTP\r\n")
            while True:
                command = s.line()
                verb = command.split(b" ")[0].upper()
                if verb == b"EHLO":
                    s.send(self.ehlo_reply(s))
                elif verb == b"STARTTLS" and self.context and not s.tls:
                    s.send("220 2.0.0 Ready to start TLS\r\n")
                    s.start_tls(self.context)
                elif verb == b"DATA":
                    s.send("354 go ahead\r\n")
                    while s.line() != b".":
                        pass
                    s.send("250 queued\r\n")
                elif verb == b"QUIT":
                    s.send("221 bye\r\n")
                    break
                else:
                    s.send("250 ok\r\n")
        except (EOFError, OSError, ssl.SSLError) as error:
            self.error = error
        finally:
            conn.close()
            self.listener.close()


def server_context(pair):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*pair)
    return context


class StartTls(unittest.TestCase):
    def send(self, server, policy, server_name="-", extra=(), trusted=False):
        with tempfile.TemporaryDirectory(prefix="tw-tls-") as folder:
            message = os.path.join(folder, "message.txt")
            with open(message, "wb") as f:
                f.write(b"".join(line + b"\n" for line in MESSAGE))
            args = [str(server.port), policy, server_name, RUNNER.native_path(message)] + list(extra)
            result = (tls_fixtures.run_trusting(RUNNER, TOOL, args, CERTS.ca, folder) if trusted
                      else RUNNER.run(TOOL, args, timeout=120))
        server.join(60)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return result.stdout.decode(errors="replace").strip().splitlines()[-1]

    def transaction(self, size=True):
        mail_from = b"MAIL FROM: <>" + (b" SIZE=%d" % MESSAGE_SIZE if size else b"")
        return [b"RSET", mail_from, b"RCPT TO: <support@mail.test>", b"DATA", b"Subject: test", b"",
                b"TARNWICK-SECRET-LINE body of the report", b"..dot", b".", b"QUIT"]

    def assert_encrypted(self, server):
        s = server.session
        self.assertEqual(s.clear_lines, [b"EHLO installer", b"STARTTLS"])
        # The second EHLO, then the transaction exactly as in clear.
        self.assertEqual(s.tls_lines, [b"EHLO installer"] + self.transaction())
        self.assertNotIn(b"TARNWICK-SECRET-LINE", bytes(s.wire))
        self.assertNotIn(b"RCPT TO", bytes(s.wire))

    def test_opportunistic_encrypts_whatever_the_certificate(self):
        for pair in (CERTS.self_signed, CERTS.signed):
            with self.subTest(certificate=os.path.basename(pair[0])):
                server = Server(server_context(pair))
                self.assertEqual(self.send(server, "opportunistic"), "sent")
                self.assert_encrypted(server)

    def test_without_starttls_the_dialogue_stays_in_clear(self):
        for policy in ("opportunistic", "off"):
            with self.subTest(policy=policy):
                server = Server(None)
                self.assertEqual(self.send(server, policy), "sent")
                self.assertEqual(server.session.clear_lines, [b"EHLO installer"] + self.transaction())
                self.assertEqual(server.session.tls_lines, [])

    def test_off_never_starts_tls(self):
        server = Server(server_context(CERTS.self_signed))
        self.assertEqual(self.send(server, "off", extra=["--no-size"]), "sent")
        self.assertEqual(server.session.clear_lines, [b"EHLO installer"] + self.transaction(size=False))

    def test_required_with_a_trusted_certificate(self):
        for name in (tls_fixtures.SERVER_NAME, "127.0.0.1"):
            with self.subTest(server_name=name):
                server = Server(server_context(CERTS.signed))
                outcome = self.send(server, "required", name, trusted=True)
                if RUNNER.windows and name == "127.0.0.1":
                    # Wine's crypt32 matches the server name against the
                    # certificate's host names only; Windows also matches
                    # its IP addresses. This checks Wine's behaviour.
                    self.assertTrue(outcome.startswith(
                        "internet.transport.tls_failed.certificate_name_mismatch["), outcome)
                    continue
                self.assertEqual(outcome, "sent")
                self.assert_encrypted(server)

    def test_required_refuses_what_it_cannot_trust(self):
        cases = [
            (CERTS.self_signed, tls_fixtures.SERVER_NAME, False,
             "internet.transport.tls_failed.certificate_not_trusted["),
            (CERTS.signed, tls_fixtures.SERVER_NAME, False, "internet.transport.tls_failed.certificate_not_trusted["),
            (CERTS.signed, "other.tarnwick.test", True, "internet.transport.tls_failed.certificate_name_mismatch["),
        ]
        for pair, name, trusted, expected in cases:
            with self.subTest(certificate=os.path.basename(pair[0]), server_name=name, trusted=trusted):
                server = Server(server_context(pair))
                outcome = self.send(server, "required", name, trusted=trusted)
                self.assertTrue(outcome.startswith(expected), outcome)
                self.assertEqual(server.session.clear_lines, [b"EHLO installer", b"STARTTLS"])
                self.assertEqual(server.session.tls_lines, [])


if __name__ == "__main__":
    RUNNER = postlib.Runner(sys.argv[1].split(";") if sys.argv[1] else [])
    TOOL = sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tw-certs-") as certificates:
        CERTS = tls_fixtures.Certificates(certificates)
        run = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2, exit=False)
    sys.exit(0 if run.result.wasSuccessful() else 1)
