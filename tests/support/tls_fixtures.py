"""Throwaway certificates for TLS tests, made with the openssl command:
a certificate authority of the test's own and, signed by it, a server
certificate for mail.tarnwick.test and 127.0.0.1; and a self-signed server
certificate that no trust store knows."""
import os
import shlex
import subprocess

SERVER_NAME = "mail.tarnwick.test"


def _openssl(*args, cwd):
    result = subprocess.run(["openssl"] + list(args), cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        raise RuntimeError("openssl " + " ".join(args) + " failed:\n" + result.stdout.decode(errors="replace"))


class Certificates:
    """Files in folder: ca.pem (the authority), signed.pem/signed.key (the
    server's, signed by it) and self.pem/self.key (self-signed)."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.ca = os.path.join(folder, "ca.pem")
        self.signed = (os.path.join(folder, "signed.pem"), os.path.join(folder, "signed.key"))
        self.self_signed = (os.path.join(folder, "self.pem"), os.path.join(folder, "self.key"))
        names = f"subjectAltName=DNS:{SERVER_NAME},IP:127.0.0.1"
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tarnwick Test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                 "-keyout", "ca.key", "-out", "ca.pem", cwd=folder)
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={SERVER_NAME}", "-keyout", "signed.key",
                 "-out", "signed.csr", cwd=folder)
        with open(os.path.join(folder, "signed.ext"), "w") as f:
            f.write(f"{names}\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
        _openssl("x509", "-req", "-in", "signed.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-days", "2", "-extfile", "signed.ext", "-out", "signed.pem", cwd=folder)
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN={SERVER_NAME}",
                 "-addext", names, "-keyout", "self.key", "-out", "self.pem", cwd=folder)


SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def run_trusting(runner, program, args, ca_file, folder, timeout=120):
    """Runs program with ca_file trusted as a root by the system's TLS, for
    this run alone. Natively OpenSSL reads the trust store from the file
    that SSL_CERT_FILE names. Wine's crypt32 takes its roots from the
    host's bundle file and nothing else, so under Wine the program runs in
    a mount namespace of its own in which that file is the host's bundle
    and the test's authority (root only, as the tests are)."""
    if not runner.windows:
        return runner.run(program, args, env={"SSL_CERT_FILE": ca_file}, timeout=timeout)
    bundle = os.path.join(folder, "bundle.pem")
    with open(bundle, "wb") as out:
        with open(SYSTEM_BUNDLE, "rb") as system:
            out.write(system.read())
        with open(ca_file, "rb") as ca:
            out.write(ca.read())
    command = " ".join(shlex.quote(part) for part in runner.prefix + [program] + list(args))
    return subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                           f"mount --bind {shlex.quote(bundle)} {SYSTEM_BUNDLE} && exec {command}"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
