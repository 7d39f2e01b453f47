"""Ports on 127.0.0.1 for the tests' own servers."""
import os
import socket


def free_port():
    """A port that nothing listens on at the moment of asking. Another
    program may take it before the caller does: retry where that matters."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def mail_port_for_post():
    """A free port for this run's mail server, handed to the test builds of
    post through TW_TEST_MAIL_PORT in the environment (which they read at
    start), so that test runs of several checkouts on one machine never
    share a port."""
    port = free_port()
    os.environ["TW_TEST_MAIL_PORT"] = str(port)
    return port


def port_in_use(port):
    """True when something accepts connections on 127.0.0.1:port."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.settimeout(5)
        return probe.connect_ex(("127.0.0.1", port)) == 0
