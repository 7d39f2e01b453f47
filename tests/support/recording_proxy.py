"""A TCP proxy on 127.0.0.1 that passes every connection on to a server
and records what the client sent, byte for byte, as it crossed the wire."""
import socket
import threading


class RecordingProxy:
    def __init__(self, listen_port, server_port):
        self.server_port = server_port
        self.listener = socket.create_server(("127.0.0.1", listen_port), reuse_port=False)
        self.listener.settimeout(0.2)
        self.lock = threading.Lock()
        self.from_client = bytearray()
        self.stopping = threading.Event()
        self.threads = []
        self.sockets = []
        self.acceptor = threading.Thread(target=self._accept, daemon=True)
        self.acceptor.start()

    def _accept(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.server_port), timeout=30)
            self.sockets += [client, server]
            for source, target, record in ((client, server, True), (server, client, False)):
                t = threading.Thread(target=self._pump, args=(source, target, record), daemon=True)
                t.start()
                self.threads.append(t)

    def _pump(self, source, target, record):
        source.settimeout(120)
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if record:
                    with self.lock:
                        self.from_client += data
                target.sendall(data)
        except OSError:
            pass
        finally:
            # Half-close towards the other side, so that each direction ends
            # on its own.
            try:
                target.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    def client_bytes(self):
        with self.lock:
            return bytes(self.from_client)

    def close(self):
        self.stopping.set()
        self.listener.close()
        self.acceptor.join(5)
        for t in self.threads:
            t.join(5)
        for s in self.sockets:
            s.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
