#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quon-lsp driven over pipes by a scripted client through every method it
has: the life cycle and its exit statuses, malformed and unknown input,
cancellation, diagnostics after open, full and incremental changes and
close (in UTF-16 and UTF-8 positions), the tooling on the README's sample,
and a plug-in without tooling (quon-sums).

    client_test.py QUON_LSP SAMPLES_DIR
"""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import Client  # noqa: E402

SERVER = None
SAMPLES = None
IMPORTS = None  # a plug-in whose ".imp" modules import through the server


def uri_of(path):
    return "file://" + path


def at(line, character):
    return {"line": line, "character": character}


def span(start_line, start_character, end_line, end_character):
    return {"start": at(start_line, start_character), "end": at(end_line, end_character)}


def read(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def brief(diagnostics):
    """(range, code, message) of each diagnostic."""
    return [(d["range"]["start"]["line"], d["range"]["start"]["character"],
             d["range"]["end"]["line"], d["range"]["end"]["character"],
             d.get("code"), d["message"]) for d in diagnostics]


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.client = Client(SERVER)
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        if self.client.process.poll() is None:
            self.client.process.kill()
            self.client.close()
        shutil.rmtree(self.folder)

    def finish(self, shutdown=True):
        """Ends the session and returns the exit status; nothing may be left
        on standard output."""
        if shutdown:
            self.assertEqual(self.client.request("shutdown")["result"], None)
        self.client.notify("exit")
        status, rest, _ = self.client.close()
        self.assertEqual(rest, b"")
        return status

    def file(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        return path


class Lifecycle(ServerTest):
    def test_initialize_offers_what_the_server_has(self):
        result = self.client.initialize()["result"]
        self.assertEqual(result["capabilities"], {
            "positionEncoding": "utf-16",
            "textDocumentSync": {"openClose": True, "change": 2},
            "documentSymbolProvider": True, "hoverProvider": True,
            "definitionProvider": True, "completionProvider": {}})
        self.assertEqual(result["serverInfo"]["name"], "quon-lsp")
        self.assertEqual(self.finish(), 0)

    def test_utf8_when_the_client_offers_it(self):
        result = self.client.initialize(
            {"general": {"positionEncodings": ["utf-16", "utf-8"]}})["result"]
        self.assertEqual(result["capabilities"]["positionEncoding"], "utf-8")
        self.assertEqual(self.finish(), 0)

    def test_exit_statuses(self):
        self.client.initialize()
        self.assertEqual(self.finish(shutdown=False), 1)  # exit without shutdown
        self.client = Client(SERVER)
        self.client.initialize()
        status, rest, _ = self.client.close()  # the input ends
        self.assertEqual((status, rest), (1, b""))

    def test_requests_out_of_turn(self):
        early = self.client.request("textDocument/hover", {})
        self.assertEqual(early["error"]["code"], -32002)
        self.client.initialize()
        again = self.client.request("initialize", {"capabilities": {}})
        self.assertEqual(again["error"]["code"], -32602)
        self.assertEqual(self.client.request("shutdown")["result"], None)
        late = self.client.request("textDocument/documentSymbol", {})
        self.assertEqual(late["error"]["code"], -32600)
        self.assertEqual(self.finish(shutdown=False), 0)


class Malformed(ServerTest):
    def test_every_fault_is_answered_and_the_session_goes_on(self):
        self.client.initialize()
        write = self.client.write
        framed = lambda body: b"Content-Length: %d\r\n\r\n" % len(body) + body
        cases = [
            (framed(b'{"a": }'), -32700),  # not JSON
            (framed(b'\xff'), -32700),  # not UTF-8
            (b"Content-Type: x\r\n\r\n", -32700),  # no length
            (b"Content-Length: 1e3\r\n\r\n", -32700),
            (framed(b"[1, 2, 3, 4]"), -32600),  # not a message
            (framed(b'{"id": 9, "method": "x"}'), -32600),  # no "jsonrpc"
            (framed(b'{"jsonrpc": "2.0", "id": 9, "method": ["x"]}'), -32600),
        ]
        for data, code in cases:
            write(data)
            answer = self.client.read()
            self.assertEqual(answer["error"]["code"], code, data)
        self.assertEqual(self.client.request("no/such/method")["error"]["code"], -32601)
        self.assertEqual(self.client.request("$/no.such")["error"]["code"], -32601)
        self.client.notify("no/such/notification", {})
        self.client.notify("$/setTrace", {"value": "off"})
        bad = self.client.request("textDocument/hover", {"textDocument": 3})
        self.assertEqual(bad["error"]["code"], -32602)
        self.assertEqual(self.client.notifications, [])
        self.assertEqual(self.finish(), 0)

    def test_a_request_cancelled_before_its_turn(self):
        self.client.initialize()
        path = os.path.join(SAMPLES, "hello.qn")
        self.client.open(uri_of(path), read(path))
        # Both in one write, so that the cancellation is there before the
        # request's turn.
        hover = {"jsonrpc": "2.0", "id": 50, "method": "textDocument/hover", "params": {
            "textDocument": {"uri": uri_of(path)}, "position": at(6, 3)}}
        cancel = {"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 50}}
        data = b""
        for message in (hover, cancel):
            body = json.dumps(message).encode()
            data += b"Content-Length: %d\r\n\r\n" % len(body) + body
        self.client.write(data)
        self.assertEqual(self.client.response(50)["error"]["code"], -32800)
        self.assertEqual(self.finish(), 0)


class Diagnostics(ServerTest):
    def test_the_sample_with_errors(self):
        self.client.initialize()
        path = os.path.join(SAMPLES, "error.qn")
        self.client.open(uri_of(path), read(path), version=3)
        published = self.client.diagnostics(uri_of(path))
        self.assertEqual(published["version"], 3)
        self.assertEqual(brief(published["diagnostics"]), [
            (2, 18, 2, 21, 300, "unknown name 'nam'"),
            (3, 6, 3, 14, 400, "'-' needs two numbers, not str and num"),
            (6, 6, 6, 14, 401, "'twice' takes 2 arguments, not 1"),
            (7, 9, 7, 13, 403, "the condition of 'if' must be a bool, not str"),
        ])
        first = published["diagnostics"][0]
        self.assertEqual((first["severity"], first["source"]), (1, "Qn"))
        self.assertEqual(self.finish(), 0)

    def test_changes_full_and_incremental_then_close(self):
        self.client.initialize()
        uri = uri_of(self.file("edit.qn", ""))
        self.client.open(uri, "let x = 1;\nprint x;\n")
        self.assertEqual(self.client.diagnostics(uri)["diagnostics"], [])
        change = self.client.notify
        change("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                          "contentChanges": [{"range": span(1, 6, 1, 7),
                                                              "text": "y"}]})
        self.assertEqual(brief(self.client.diagnostics(uri)["diagnostics"]),
                         [(1, 6, 1, 7, 300, "unknown name 'y'")])
        change("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3},
                                          "contentChanges": [{"text": "print 1 +;"}]})
        self.assertEqual([d["code"] for d in self.client.diagnostics(uri)["diagnostics"]],
                         [200])
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertEqual(self.client.diagnostics(uri)["diagnostics"], [])
        self.assertEqual(self.finish(), 0)

    def test_columns_count_utf16_units_or_bytes(self):
        # "😀" is two UTF-16 units and four bytes; "é" one unit and two bytes.
        text = 'let s = "😀é";\r\nprint s + zz;\n'
        for capabilities, column in (({}, 10), ({"general": {"positionEncodings": ["utf-8"]}},
                                                10)):
            self.client = Client(SERVER) if capabilities else self.client
            self.client.initialize(capabilities)
            uri = uri_of(self.file("wide.qn", ""))
            self.client.open(uri, text)
            self.assertEqual(brief(self.client.diagnostics(uri)["diagnostics"]),
                             [(1, column, 1, column + 2, 300, "unknown name 'zz'")])
            # An edit after the astral character, counted in the encoding.
            after = 12 if not capabilities else 15
            self.client.notify("textDocument/didChange", {
                "textDocument": {"uri": uri, "version": 2},
                "contentChanges": [{"range": span(0, after, 0, after), "text": "x"}]})
            self.assertEqual(self.client.diagnostics(uri)["diagnostics"][0]["range"]["start"],
                             at(1, column))
            self.assertEqual(self.finish(), 0)

    def test_queued_changes_are_compiled_once(self):
        self.client.initialize()
        uri = uri_of(self.file("burst.qn", ""))
        self.client.open(uri, "print 1;")
        self.client.diagnostics(uri)
        data = b""
        for version in range(2, 7):
            body = json.dumps({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": version},
                "contentChanges": [{"text": "print %s;" % ("q" * version)}]}}).encode()
            data += b"Content-Length: %d\r\n\r\n" % len(body) + body
        self.client.write(data)
        published = self.client.diagnostics(uri)
        self.assertEqual(published["version"], 6)
        self.assertEqual(published["diagnostics"][0]["message"], "unknown name 'qqqqqq'")
        self.client.request("shutdown")
        self.assertEqual(self.client.notifications, [])
        self.assertEqual(self.finish(shutdown=False), 0)

    def test_a_document_no_plugin_compiles(self):
        self.client.initialize()
        uri = uri_of(self.file("notes.txt", "hello"))
        self.client.open(uri, "hello", language="plaintext")
        [only] = self.client.diagnostics(uri)["diagnostics"]
        self.assertEqual((only["severity"], only["message"]),
                         (3, "no language plug-in compiles '.txt' files"))
        self.assertEqual(self.finish(), 0)


class Tooling(ServerTest):
    def setUp(self):
        super().setUp()
        self.client.initialize()
        self.path = os.path.join(SAMPLES, "hello.qn")
        self.uri = uri_of(self.path)
        self.client.open(self.uri, read(self.path))
        self.assertEqual(self.client.diagnostics(self.uri)["diagnostics"], [])

    def ask(self, method, line=None, character=None):
        params = {"textDocument": {"uri": self.uri}}
        if line is not None:
            params["position"] = at(line, character)
        answer = self.client.request("textDocument/" + method, params)
        self.assertNotIn("error", answer)
        return answer["result"]

    def test_symbols(self):
        symbols = [(s["name"], s["kind"], s.get("detail"), s["selectionRange"]["start"]["line"])
                   for s in self.ask("documentSymbol")]
        self.assertEqual(symbols, [("geometry.qn", 2, None, 1), ("greeting", 13, None, 3),
                                   ("factorial", 12, "fn(1)", 6), ("fib", 12, "fn(1)", 9),
                                   ("report", 13, None, 14)])
        self.assertEqual(self.finish(), 0)

    def test_hover_and_definition(self):
        geometry = uri_of(os.path.join(SAMPLES, "geometry.qn"))
        cases = [
            # (line, character): hover text, definition
            ((7, 17), "factorial: fn(1)\ndefined on line 7", (self.uri, span(6, 3, 6, 12))),
            ((6, 40), "n\ndefined on line 7", (self.uri, span(6, 13, 6, 14))),
            ((12, 50), "circle_area: fn(1)\ndefined on line 5 of geometry.qn",
             (geometry, span(4, 10, 4, 21))),
            ((12, 42), "floor: fn(1)\na builtin", None),
            ((1, 10), "geometry.qn\nthe module geometry.qn", (geometry, span(0, 0, 0, 0))),
            ((4, 10), "greeting\ndefined on line 4", (self.uri, span(3, 4, 3, 12))),
        ]
        for (line, character), hover, definition in cases:
            answer = self.ask("hover", line, character)
            self.assertEqual(answer["contents"], {"kind": "plaintext", "value": hover})
            found = self.ask("definition", line, character)
            self.assertEqual(None if found is None else (found["uri"], found["range"]),
                             definition, hover)
        self.assertIsNone(self.ask("hover", 0, 5))  # a comment
        self.assertEqual(self.finish(), 0)

    def test_completion(self):
        labels = {item["label"]: item["kind"] for item in self.ask("completion", 7, 17)}
        expected = {"greeting": 6, "factorial": 3, "report": 6, "circle_area": 3, "pi": 6,
                    "len": 3, "sqrt": 3, "geometry": 9, "let": 14, "import": 14}
        self.assertEqual({k: labels.get(k) for k in expected}, expected)
        inside = [item["label"] for item in self.ask("completion", 16, 14)]
        self.assertEqual(inside[:2], ["sides", "greeting"])  # the block's let first
        self.assertEqual(self.finish(), 0)


class QnImports(ServerTest):
    """Qn reads its imports itself: the open documents it imports are
    compiled ahead in its interpreter, with the editor's text."""

    def test_an_unsaved_import_counts(self):
        self.client.initialize()
        geometry_text = read(os.path.join(SAMPLES, "geometry.qn"))
        geometry = uri_of(self.file("geometry.qn", geometry_text))
        hello = uri_of(self.file("hello.qn", read(os.path.join(SAMPLES, "hello.qn"))))
        two = geometry_text.replace("export fn square(x) = x * x;",
                                    "export fn square(x, y) = x * y;")
        self.client.open(geometry, two)
        self.assertEqual([d["code"] for d in self.client.latest(geometry)["diagnostics"]],
                         [401])
        self.client.open(hello, read(os.path.join(SAMPLES, "hello.qn")))
        [failed] = self.client.latest(hello)["diagnostics"]
        self.assertEqual((failed["code"], failed["range"]["start"]), (305, at(1, 0)))
        self.assertEqual([r["location"]["uri"] for r in failed["relatedInformation"]], [geometry])
        # Mended, and a line added above: the importer follows the editor.
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": geometry, "version": 2},
            "contentChanges": [{"text": "export let tau = 6.28;\n" + geometry_text}]})
        self.assertEqual(self.client.latest(geometry)["diagnostics"], [])
        self.assertEqual(self.client.latest(hello)["diagnostics"], [])
        found = self.client.request("textDocument/definition", {
            "textDocument": {"uri": hello}, "position": at(12, 50)})["result"]
        self.assertEqual(found, {"uri": geometry, "range": span(5, 10, 5, 21)})
        labels = [item["label"] for item in self.client.request("textDocument/completion", {
            "textDocument": {"uri": hello}, "position": at(7, 17)})["result"]]
        self.assertIn("tau", labels)
        self.assertEqual(self.finish(), 0)

    def test_a_cycle_of_open_documents(self):
        self.client.initialize()
        a = uri_of(self.file("a.qn", 'import "b";\nexport let x = 1;\n'))
        b = uri_of(self.file("b.qn", 'import "a";\nexport let y = 2;\n'))
        self.client.open(a, 'import "b";\nexport let x = 1;\n')
        self.assertEqual([d["code"] for d in self.client.latest(a)["diagnostics"]], [305])
        self.client.open(b, 'import "a";\nexport let y = 2;\n')
        self.assertEqual([d["code"] for d in self.client.latest(a)["diagnostics"]], [305])
        self.assertEqual([d["code"] for d in self.client.latest(b)["diagnostics"]], [305])
        self.assertEqual(self.finish(), 0)


class Typing(ServerTest):
    def test_answers_inside_a_statement_being_written(self):
        self.client.initialize()
        uri = uri_of(self.file("typing.qn", ""))
        self.client.open(uri, "let y = 2;\nfn g(b) = { let c = b; c + \nlet later = 1;\n")
        self.assertEqual(len(self.client.diagnostics(uri)["diagnostics"]), 1)
        completion = self.client.request("textDocument/completion", {
            "textDocument": {"uri": uri}, "position": at(1, 27)})["result"]
        self.assertEqual([item["label"] for item in completion][:5],
                         ["c", "b", "y", "g", "later"])
        found = self.client.request("textDocument/definition", {
            "textDocument": {"uri": uri}, "position": at(1, 23)})["result"]
        self.assertEqual(found, {"uri": uri, "range": span(1, 16, 1, 17)})
        self.assertEqual(self.finish(), 0)


class WithoutTooling(ServerTest):
    def test_a_plugin_without_tooling_still_gets_diagnostics(self):
        # quon-sums, of the plug-in folder, declares ".sums".
        self.client.initialize()
        uri = uri_of(self.file("totals.sums", ""))
        self.client.open(uri, "1 + 2\n3 + x4\n", language="sums")
        [only] = self.client.diagnostics(uri)["diagnostics"]
        self.assertEqual((only["range"], only["code"], only["message"], only["source"]),
                         (span(1, 4, 1, 6), 1, "not a number: x4", "sums"))
        answer = self.client.request("textDocument/documentSymbol",
                                     {"textDocument": {"uri": uri}})
        self.assertEqual(answer["result"], None)
        self.assertEqual(self.finish(), 0)


class OtherLanguages(ServerTest):
    """The JSON and template plug-ins of the plug-in folder (skipped where
    the folder has none): diagnostics, and a template's partial served from
    an open document that is not saved."""

    def absent(self, diagnostics):
        return diagnostics and diagnostics[0]["message"].startswith("no language plug-in")

    def test_a_template_and_its_partial_from_an_open_document(self):
        self.client.initialize()
        header = uri_of(self.file("header.mustache", "<h1>{{title}}</h1>\n"))
        page = uri_of(self.file("page.mustache", ""))
        self.client.open(header, "{{#title}}\n", language="mustache")
        diagnostics = self.client.diagnostics(header)["diagnostics"]
        if self.absent(diagnostics):
            self.finish()
            self.skipTest("no template plug-in in the plug-in folder")
        self.assertEqual(brief(diagnostics), [(0, 0, 0, 10, 802, "unclosed section: title")])
        self.client.open(page, "{{> header}}\nHello\n", language="mustache")
        [failed] = self.client.diagnostics(page)["diagnostics"]
        self.assertEqual((failed["code"], failed["source"], failed["relatedInformation"]), (
            713, "Mustache", [{"location": {"uri": header, "range": span(0, 0, 0, 10)},
                               "message": "error 802: unclosed section: title"}]))
        # The partial mended in the editor: the page is compiled again.
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": header, "version": 2},
            "contentChanges": [{"text": "<h1>{{title}}</h1>\n"}]})
        self.assertEqual(self.client.diagnostics(header)["diagnostics"], [])
        self.assertEqual(self.client.diagnostics(page)["diagnostics"], [])
        self.assertEqual(self.finish(), 0)

    def symbols(self, uri):
        answer = self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        self.assertNotIn("error", answer)
        return [(s["name"], s["kind"], s.get("detail"), s["selectionRange"]["start"]["line"],
                 s["selectionRange"]["start"]["character"]) for s in answer["result"]]

    def test_symbols_of_a_template_and_of_a_document(self):
        self.client.initialize()
        row = uri_of(self.file("row.mustache", "{{name}}\n"))
        page = uri_of(self.file("page.mustache", ""))
        self.client.open(page, "<h1>{{title}}</h1>\n{{#rows}}\n  {{> row}}\n{{/rows}}\n"
                               "{{$footer}}(c){{/footer}}\n", language="mustache")
        if self.absent(self.client.diagnostics(page)["diagnostics"]):
            self.finish()
            self.skipTest("no template plug-in in the plug-in folder")
        # Sections are values (13), partials modules (2), blocks functions (12).
        self.assertEqual(self.symbols(page), [("rows", 13, None, 1, 3), ("row", 2, None, 2, 6),
                                              ("footer", 12, None, 4, 3)])
        answer = self.client.request("textDocument/definition", {
            "textDocument": {"uri": page}, "position": at(2, 7)})
        self.assertEqual(answer["result"]["uri"], row)
        data = uri_of(self.file("data.json", ""))
        self.client.open(data, '{"name": "Ada",\n "rows": [1, {"x": 2}], "ok": true}\n',
                         language="json")
        if self.absent(self.client.diagnostics(data)["diagnostics"]):
            self.finish()
            self.skipTest("no JSON plug-in in the plug-in folder")
        self.assertEqual(self.symbols(data), [("name", 13, "str", 0, 1), ("rows", 13, "list", 1, 1),
                                              ("ok", 13, "bool", 1, 24)])
        self.assertEqual(self.finish(), 0)

    def test_a_json_document_gets_its_plugins_diagnostics(self):
        self.client.initialize()
        uri = uri_of(self.file("data.json", ""))
        self.client.open(uri, '{"a": [1, 2],\n "b": tru}\n', language="json")
        diagnostics = self.client.diagnostics(uri)["diagnostics"]
        if self.absent(diagnostics):
            self.finish()
            self.skipTest("no JSON plug-in in the plug-in folder")
        self.assertEqual([(d["range"]["start"]["line"], d["source"], type(d["code"]))
                          for d in diagnostics][:1], [(1, "JSON", int)])
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": 2},
            "contentChanges": [{"range": span(1, 6, 1, 9), "text": "true"}]})
        self.assertEqual(self.client.diagnostics(uri)["diagnostics"], [])
        self.assertEqual(self.finish(), 0)


class Imports(ServerTest):
    """Imports that the server serves: open documents first, then files, each
    compiled and run by its plug-in; their failures as related information."""

    def setUp(self):
        super().setUp()
        self.client.close()
        self.client = Client(SERVER, "--plugin", ".imp=" + IMPORTS)
        self.client.initialize()

    def codes(self, uri):
        return [(d["range"]["start"]["line"], d["code"], d["message"])
                for d in self.client.diagnostics(uri)["diagnostics"]]

    def test_open_documents_first_then_files(self):
        main = uri_of(self.file("main.imp", ""))
        helper = self.file("helper.imp", "oops\n")  # on disk: an error
        self.client.open(uri_of(helper), "\n", language="imp")  # open: none
        self.assertEqual(self.codes(uri_of(helper)), [])
        self.client.open(main, "import helper\n\nimport helper.imp\n", language="imp")
        self.assertEqual(self.codes(main), [])  # helper ran, and printed elsewhere
        # Closed, the file's text counts: the importer is compiled again.
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri_of(helper)}})
        self.assertEqual(self.client.diagnostics(uri_of(helper))["diagnostics"], [])
        published = self.client.diagnostics(main)["diagnostics"]
        self.assertEqual([(d["range"]["start"]["line"], d["code"]) for d in published],
                         [(0, 713), (2, 713)])
        self.assertEqual(published[0]["message"], "module 'helper' has errors")
        self.assertEqual(published[0]["relatedInformation"], [{
            "location": {"uri": uri_of(helper), "range": span(0, 0, 0, 4)},
            "message": "error 1: expected an import"}])
        self.client.request("shutdown")
        self.client.notify("exit")
        status, rest, errors = self.client.close()
        self.assertEqual((status, rest), (0, b""))
        self.assertIn("ran helper\nran helper\n", errors)  # its prints went to standard error

    def test_refusals(self):
        one = uri_of(self.file("one.imp", ""))
        two = uri_of(self.file("two.imp", ""))
        self.client.open(two, "import one\n", language="imp")
        self.client.open(one, "import missing\nimport one\nimport two\n", language="imp")
        self.assertEqual([code for _, code, _ in self.codes(one)], [710, 712, 713])
        self.assertEqual(self.finish(), 0)


if __name__ == "__main__":
    SERVER, SAMPLES, IMPORTS = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=1)
