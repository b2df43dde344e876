# SPDX-License-Identifier: MIT
"""A scripted client of quon-lsp: starts the server on pipes, writes
messages with the protocol's Content-Length framing and reads its answers,
keeping the notifications that come between them."""
import json
import os
import select
import subprocess
import tempfile


class Client:
    """One server process. `request` waits for the answer to its id;
    notifications that arrive on the way are kept in `notifications`."""

    def __init__(self, server, *arguments):
        # A command to run the server under, such as valgrind's.
        under = os.environ.get("QUON_LSP_UNDER", "").split()
        # Standard error goes to a file, so that however much the server says
        # there it never waits for the client to read.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [*under, server, *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=self.errors)
        self.next_id = 0
        self.notifications = []
        self.buffer = b""

    def write(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def request(self, method, params=None):
        """Sends a request and returns its whole response."""
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.response(self.next_id)

    def response(self, id):
        while True:
            message = self.read()
            if "method" in message:
                self.notifications.append(message)
            elif message.get("id") == id:
                return message
            else:
                raise AssertionError("unexpected message %r" % message)

    def read(self, timeout=60):
        """The next message the server wrote."""
        while b"\r\n\r\n" not in self.buffer:
            self.fill(timeout)
        header, rest = self.buffer.split(b"\r\n\r\n", 1)
        lines = header.decode("ascii").split("\r\n")
        assert lines[0].startswith("Content-Length: ") and len(lines) == 1, lines
        length = int(lines[0][len("Content-Length: "):])
        while len(rest) < length:
            self.buffer = header + b"\r\n\r\n" + rest
            self.fill(timeout)
            header, rest = self.buffer.split(b"\r\n\r\n", 1)
        self.buffer = rest[length:]
        return json.loads(rest[:length].decode("utf-8"))

    def fill(self, timeout):
        out = self.process.stdout
        ready, _, _ = select.select([out], [], [], timeout)
        if not ready:
            raise AssertionError("the server said nothing for %d s" % timeout)
        chunk = os.read(out.fileno(), 65536)
        if not chunk:
            raise EOFError("the server closed its output")
        self.buffer += chunk

    def diagnostics(self, uri):
        """Waits for the next diagnostics published for `uri`."""
        while True:
            for index, message in enumerate(self.notifications):
                if (message["method"] == "textDocument/publishDiagnostics"
                        and message["params"]["uri"] == uri):
                    del self.notifications[index]
                    return message["params"]
            message = self.read()
            if "method" not in message:
                raise AssertionError("unexpected message %r" % message)
            self.notifications.append(message)

    def latest(self, uri):
        """The last diagnostics published for `uri` once everything sent
        before was handled (a request's answer comes after them)."""
        self.request("textDocument/documentSymbol", {"textDocument": {"uri": "none:"}})
        published = [m["params"] for m in self.notifications
                     if m["method"] == "textDocument/publishDiagnostics"
                     and m["params"]["uri"] == uri]
        self.notifications = [m for m in self.notifications
                              if m.get("params", {}).get("uri") != uri]
        return published[-1]

    def initialize(self, capabilities=None):
        answer = self.request("initialize", {
            "processId": os.getpid(), "rootUri": None,
            "capabilities": capabilities or {}})
        self.notify("initialized", {})
        return answer

    def open(self, uri, text, version=1, language="qn"):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": language, "version": version, "text": text}})

    def close(self):
        """Ends the input and returns the exit status and standard error."""
        self.process.stdin.close()
        rest = self.process.stdout.read()
        status = self.process.wait(timeout=60)
        self.process.stdout.close()
        self.errors.seek(0)
        error = self.errors.read().decode("utf-8", "replace")
        self.errors.close()
        return status, rest, error
