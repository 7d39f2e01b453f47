"""A private Postfix instance on loopback, from Debian's package.

It has its own configuration folder (main.cf, master.cf), queue and data
folders under a folder the caller names, one smtpd on 127.0.0.1:PORT and the
support mailbox delivered by virtual(8) into a Maildir. Nothing of the
system's own Postfix configuration is used or changed; the instance is
started with `postfix -c DIR start` and stopped with `postfix -c DIR stop`.

Postfix's own user must reach its queue, data and mail folders. Where the
caller's folder lies below a folder that other users cannot enter (a 0700
home or a `mktemp -d` folder), the instance lives instead in a fresh folder
in the system's temporary folder, the caller's folder becomes a symbolic
link to it, and stop() removes both.

As a module: `with PostfixInstance(folder, port, mailbox) as mta: ...`;
`mta.maildir` is the Maildir of the mailbox. As a program (for the demo):
`postfix_instance.py start FOLDER PORT MAILBOX` and
`postfix_instance.py stop FOLDER`.
"""
import grp
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from loopback import port_in_use

POSTFIX = "/usr/sbin/postfix"
# Reports carry up to a few MiB of log in base64 (4/3 of the bytes, plus
# line ends); leave ample room above a 5 MiB log.
MESSAGE_SIZE_LIMIT = 40 * 1024 * 1024
# Postfix's own default, which it announces as "SIZE 10240000".
DEFAULT_MESSAGE_SIZE_LIMIT = 10240000

# Every service the instance needs, none chrooted (the queue is not under
# a chroot jail of Debian's layout). postlog writes the log to a file:
# there is no syslog here.
MASTER_CF = """\
{listen} inet n - n - - smtpd
pickup    unix  n - n 60 1 pickup
cleanup   unix  n - n - 0 cleanup
qmgr      unix  n - n 300 1 qmgr
tlsmgr    unix  - - n 1000? 1 tlsmgr
rewrite   unix  - - n - - trivial-rewrite
bounce    unix  - - n - 0 bounce
defer     unix  - - n - 0 bounce
trace     unix  - - n - 0 bounce
verify    unix  - - n - 1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n - - proxymap
proxywrite unix - - n - 1 proxymap
smtp      unix  - - n - - smtp
relay     unix  - - n - - smtp
showq     unix  n - n - - showq
error     unix  - - n - - error
retry     unix  - - n - - error
discard   unix  - - n - - discard
local     unix  - n n - - local
virtual   unix  - n n - - virtual
lmtp      unix  - - n - - lmtp
anvil     unix  - - n - 1 anvil
scache    unix  - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
"""


def missing_reason():
    """Why this machine cannot run the instance, or None."""
    if not os.path.exists(POSTFIX):
        return "Postfix is not installed (Debian package postfix)"
    try:
        pwd.getpwnam("postfix")
        grp.getgrnam("postdrop")
    except KeyError:
        return "the postfix user or the postdrop group is missing (Debian package postfix)"
    if os.geteuid() != 0:
        return "a Postfix instance must be started as root"
    return None


# Prefix of the instance folders made in the temporary folder.
HOME_PREFIX = "tw-postfix-"


def reachable_by_others(path):
    """True when a user without any rights of owner or group can enter every
    folder from the root down to `path` (the part that exists)."""
    path = os.path.realpath(path)
    while True:
        if os.path.isdir(path) and not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def reachable_temp_folder():
    """A temporary folder that every user can enter."""
    for candidate in (tempfile.gettempdir(), "/var/tmp", "/tmp"):
        if os.path.isdir(candidate) and reachable_by_others(candidate):
            return candidate
    raise RuntimeError("no temporary folder that the postfix user can enter")


def place_instance(folder):
    """The folder the instance lives in: `folder` itself where Postfix's
    user reaches it; otherwise a fresh one in the temporary folder, to which
    `folder` is made a symbolic link (replacing what was there)."""
    folder = os.path.abspath(folder)
    if os.path.islink(folder):
        remove_home(folder)
    if reachable_by_others(os.path.dirname(folder)):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    home = tempfile.mkdtemp(prefix=HOME_PREFIX, dir=reachable_temp_folder())
    os.chmod(home, 0o755)
    os.symlink(home, folder)
    return home


def remove_home(folder):
    """Removes the symbolic link `folder` and the instance folder in the
    temporary folder that it names."""
    home = os.path.realpath(folder)
    os.unlink(folder)
    if os.path.basename(home).startswith(HOME_PREFIX):
        shutil.rmtree(home, ignore_errors=True)


class PostfixInstance:
    """tls: None, or (level, certificate file, key file) for smtpd's
    STARTTLS: level "may" offers it, "encrypt" requires it.
    message_size_limit: Postfix's message_size_limit."""

    def __init__(self, folder, port, mailbox, tls=None, message_size_limit=MESSAGE_SIZE_LIMIT):
        self.link = os.path.abspath(folder)
        self.folder = os.path.realpath(folder)
        self.port = port
        self.mailbox = mailbox
        self.tls = tls
        self.message_size_limit = message_size_limit
        self.config = os.path.join(self.folder, "config")
        self.queue = os.path.join(self.folder, "queue")
        self.data = os.path.join(self.folder, "data")
        self.mail = os.path.join(self.folder, "mail")
        self.log = os.path.join(self.folder, "postfix.log")
        local, _, domain = mailbox.partition("@")
        self.maildir = os.path.join(self.mail, domain, local)

    def _postfix(self, *args, check=True):
        result = subprocess.run([POSTFIX, "-c", self.config] + list(args), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=120)
        if check and result.returncode != 0:
            raise RuntimeError(f"postfix {' '.join(args)} failed ({result.returncode}):\n"
                               + result.stdout.decode(errors="replace") + self.log_text())
        return result

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def write_configuration(self):
        postfix_user = pwd.getpwnam("postfix")
        for d in (self.config, self.queue, self.data, self.mail):
            os.makedirs(d, exist_ok=True)
        os.chown(self.data, postfix_user.pw_uid, postfix_user.pw_gid)
        # virtual(8) writes the Maildir as the postfix user.
        os.chown(self.mail, postfix_user.pw_uid, postfix_user.pw_gid)
        local, _, domain = self.mailbox.partition("@")
        with open(os.path.join(self.config, "vmailbox"), "w") as f:
            f.write(f"{self.mailbox} {domain}/{local}/\n")
        main = {
            "compatibility_level": "3.6",
            "config_directory": self.config,
            "queue_directory": self.queue,
            "data_directory": self.data,
            "meta_directory": "/etc/postfix",
            "mail_owner": "postfix",
            "setgid_group": "postdrop",
            "myhostname": "mail.tarnwick.test",
            "mydomain": "tarnwick.test",
            "myorigin": "$myhostname",
            "mydestination": "",
            "inet_interfaces": "127.0.0.1",
            "inet_protocols": "ipv4",
            "mynetworks": "127.0.0.0/8",
            "relayhost": "",
            "relay_domains": "",
            "smtpd_relay_restrictions": "permit_mynetworks, reject_unauth_destination",
            "virtual_mailbox_domains": domain,
            "virtual_mailbox_base": self.mail,
            "virtual_mailbox_maps": "texthash:" + os.path.join(self.config, "vmailbox"),
            "virtual_uid_maps": f"static:{postfix_user.pw_uid}",
            "virtual_gid_maps": f"static:{postfix_user.pw_gid}",
            "virtual_minimum_uid": str(min(100, postfix_user.pw_uid)),
            "virtual_mailbox_limit": "0",
            "message_size_limit": str(self.message_size_limit),
            "mailbox_size_limit": "0",
            "maillog_file": self.log,
            "maillog_file_prefixes": self.folder,
            "alias_maps": "",
            "alias_database": "",
            "biff": "no",
            "smtputf8_enable": "no",
            # A test's mail must never be held back for later.
            "queue_run_delay": "1s",
            "minimal_backoff_time": "1s",
            "maximal_backoff_time": "2s",
            "delay_warning_time": "0",
        }
        if self.tls:
            level, certificate, key = self.tls
            main.update({
                "smtpd_tls_security_level": level,
                "smtpd_tls_cert_file": os.path.abspath(certificate),
                "smtpd_tls_key_file": os.path.abspath(key),
                # Logs "... TLS connection established from ...".
                "smtpd_tls_loglevel": "1",
            })
        with open(os.path.join(self.config, "main.cf"), "w") as f:
            for name, value in main.items():
                f.write(f"{name} = {value}\n")
        with open(os.path.join(self.config, "master.cf"), "w") as f:
            f.write(MASTER_CF.format(listen=f"127.0.0.1:{self.port}"))

    def _set_folder(self, folder):
        self.folder = folder
        self.config = os.path.join(folder, "config")
        self.queue = os.path.join(folder, "queue")
        self.data = os.path.join(folder, "data")
        self.mail = os.path.join(folder, "mail")
        self.log = os.path.join(folder, "postfix.log")
        local, _, domain = self.mailbox.partition("@")
        self.maildir = os.path.join(self.mail, domain, local)

    def start(self):
        reason = missing_reason()
        if reason:
            raise RuntimeError(reason)
        if port_in_use(self.port):
            raise RuntimeError(f"port {self.port} on 127.0.0.1 is in use: the instance cannot listen there")
        self._set_folder(place_instance(self.link))
        self.write_configuration()
        self._postfix("start")
        deadline = time.monotonic() + 30
        while not port_in_use(self.port):
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"Postfix did not listen on 127.0.0.1:{self.port}:\n" + self.log_text())
            time.sleep(0.1)

    def stop(self):
        if os.path.exists(os.path.join(self.queue, "pid", "master.pid")):
            if self._postfix("stop", check=False).returncode != 0:
                self._postfix("abort", check=False)
        # `postfix stop` returns once master has been told; wait for the port.
        deadline = time.monotonic() + 30
        while port_in_use(self.port) and time.monotonic() < deadline:
            time.sleep(0.1)
        if os.path.islink(self.link):
            remove_home(self.link)

    def delivered(self):
        """File names of the messages in the Maildir (new and cur)."""
        names = []
        for sub in ("new", "cur"):
            d = os.path.join(self.maildir, sub)
            if os.path.isdir(d):
                names += [os.path.join(d, n) for n in sorted(os.listdir(d))]
        return names

    def wait_for(self, count, seconds=60):
        deadline = time.monotonic() + seconds
        while len(self.delivered()) < count and time.monotonic() < deadline:
            time.sleep(0.2)
        return self.delivered()

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()


def main(argv):
    if len(argv) >= 5 and argv[1] == "start":
        mta = PostfixInstance(argv[2], int(argv[3]), argv[4])
        mta.start()
        print(mta.maildir)
        return 0
    if len(argv) == 3 and argv[1] == "stop":
        # The port is only needed to wait for the listener to go.
        with open(os.path.join(argv[2], "config", "master.cf")) as f:
            port = int(f.readline().split()[0].rsplit(":", 1)[1])
        PostfixInstance(argv[2], port, "x@x").stop()
        return 0
    print("usage: postfix_instance.py start FOLDER PORT MAILBOX | stop FOLDER", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
