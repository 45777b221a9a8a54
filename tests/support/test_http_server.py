#!/usr/bin/env python3
"""Loopback HTTP(S) server for the test suite.

Arguments: none (HTTP), CERT KEY (HTTPS), or CERT KEY CLIENT-CA (HTTPS that requires a client
certificate signed by CLIENT-CA; /echo then names its common name as clientCertificate).
Prints "PORT <n>" once it listens, then serves until its standard input closes.
Endpoints:
  /echo                 JSON of what arrived: method, path, headers, body, clientPort
  /status/<code>        that status; ?reason= sets the phrase of the status line
  /delay/<ms>           answers after the delay
  /body?hex=..&ct=..    exactly these bytes, with that Content-Type
  /binary/<n>           n bytes of a PNG-like binary body
  /gzip/<n>             n bytes of text, gzip-compressed when the client accepts gzip
  /brotli/<n>           n bytes of text, Brotli-compressed when the client accepts br
  /slow/<n>/<ms>        n bytes of text in pieces of 1 MiB, spread over about ms milliseconds
  /cookies              two Set-Cookie headers
  /repeated             headers X-A, X-B, X-A in that order
  /redirect/<n>         redirects n times, then /echo
  /connections          how many connections the server accepted so far
  /files/<path>         a file below the folder named by QUILLMAR_TEST_SERVE_DIR (.json as JSON,
                        .bin as octet-stream, anything else as XML)
  /digest/<alg>/<qop>   Digest authentication of user "alice", password "secret"; qop "none"
                        sends no qop; the answer says which exchange it was, or with ?echo is
                        the /echo JSON of the authenticated request
"""
import gzip
import hashlib
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

connections = 0
connections_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        global connections
        with connections_lock:
            connections += 1
        super().setup()

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _send(self, status, body=b"", headers=(), reason=None):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _send_slowly(self, n, ms):
        piece = 1 << 20
        line = b"Quillmar sends this answer slowly.\n"
        chunk = (line * (piece // len(line) + 1))[:piece]
        pieces = max(1, (n + piece - 1) // piece)
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(n))
        self.end_headers()
        sent = 0
        while sent < n:
            size = min(piece, n - sent)
            self.wfile.write(chunk[:size])
            self.wfile.flush()
            sent += size
            time.sleep(ms / 1000.0 / pieces)

    def _echo(self, body):
        echo = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "clientPort": self.client_address[1],
        }
        peer = self.connection.getpeercert() if hasattr(self.connection, "getpeercert") else None
        if peer:
            echo["clientCertificate"] = dict(item[0] for item in peer["subject"])["commonName"]
        self._send(200, json.dumps(echo).encode(), [("Content-Type", "application/json")])

    def _handle(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        parts = [p for p in url.path.split("/") if p]
        body = self._read_body()
        head = parts[0] if parts else ""
        accept = self.headers.get("Accept-Encoding", "")

        if head == "echo" or not head:
            self._echo(body)
        elif head == "status":
            reason = query.get("reason", [None])[0]
            self._send(int(parts[1]), b"status", [("Content-Type", "text/plain")], reason)
        elif head == "delay":
            time.sleep(int(parts[1]) / 1000.0)
            self._send(200, b"late", [("Content-Type", "text/plain")])
        elif head == "body":
            data = bytes.fromhex(query.get("hex", [""])[0])
            self._send(200, data, [("Content-Type", query.get("ct", ["text/plain"])[0])])
        elif head == "binary":
            n = int(parts[1])
            pattern = bytes(range(256))
            data = (b"\x89PNG\r\n\x1a\n" + pattern * (n // 256 + 1))[:n]
            self._send(200, data, [("Content-Type", "image/png")])
        elif head in ("gzip", "brotli"):
            n = int(parts[1])
            data = (b"Quillmar compresses well. " * (n // 26 + 1))[:n]
            headers = [("Content-Type", "text/plain; charset=utf-8")]
            if head == "gzip" and "gzip" in accept:
                data = gzip.compress(data)
                headers.append(("Content-Encoding", "gzip"))
            elif head == "brotli" and "br" in accept:
                import brotli
                data = brotli.compress(data)
                headers.append(("Content-Encoding", "br"))
            self._send(200, data, headers)
        elif head == "slow":
            self._send_slowly(int(parts[1]), int(parts[2]))
        elif head == "cookies":
            self._send(200, b"ok", [("Set-Cookie", "a=1; Path=/"), ("Set-Cookie", "b=2; Path=/")])
        elif head == "repeated":
            self._send(200, b"ok", [("X-A", "1"), ("X-B", "2"), ("X-A", "3")])
        elif head == "redirect":
            n = int(parts[1])
            target = "/echo" if n <= 1 else "/redirect/%d" % (n - 1)
            self._send(302, b"", [("Location", target)])
        elif head == "digest":
            self._digest(parts[1], parts[2], body)
        elif head == "files" and os.environ.get("QUILLMAR_TEST_SERVE_DIR"):
            root = os.path.realpath(os.environ["QUILLMAR_TEST_SERVE_DIR"])
            path = os.path.realpath(os.path.join(root, urllib.parse.unquote("/".join(parts[1:]))))
            if not path.startswith(root + os.sep) or not os.path.isfile(path):
                self._send(404, b"not found", [("Content-Type", "text/plain")])
            else:
                types = {".json": "application/json", ".bin": "application/octet-stream"}
                kind = types.get(os.path.splitext(path)[1], "text/xml")
                with open(path, "rb") as f:
                    self._send(200, f.read(), [("Content-Type", kind)])
        elif head == "connections":
            with connections_lock:
                count = connections
            self._send(200, str(count).encode(), [("Content-Type", "text/plain")])
        else:
            self._send(404, b"not found", [("Content-Type", "text/plain")])

    def _digest(self, algorithm, qop, body):
        realm, nonce, opaque = "quillmar-test", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "5ccc069c403ebaf9f0171e9517f40e41"
        name = {"md5": "md5", "sha-256": "sha256", "sha-512-256": "sha512_256"}[algorithm.lower().replace("-sess", "")]
        h = lambda text: hashlib.new(name, text.encode()).hexdigest()
        given = self.headers.get("Authorization", "")
        if given.lower().startswith("digest "):
            params = {}
            for item in given[7:].split(","):
                key, _, value = item.strip().partition("=")
                params[key] = value.strip('"')
            ha1 = h("alice:%s:secret" % realm)
            if algorithm.lower().endswith("-sess"):
                ha1 = h("%s:%s:%s" % (ha1, nonce, params.get("cnonce", "")))
            a2 = "%s:%s" % (self.command, params.get("uri", ""))
            if params.get("qop") == "auth-int":
                a2 += ":" + hashlib.new(name, body).hexdigest()
            if qop == "none":
                expected = h("%s:%s:%s" % (ha1, nonce, h(a2)))
            else:
                expected = h("%s:%s:%s:%s:%s:%s" % (ha1, nonce, params.get("nc"), params.get("cnonce"),
                                                   params.get("qop"), h(a2)))
            ok = (params.get("response") == expected and params.get("uri") == self.path and
                  params.get("opaque") == opaque and params.get("username") == "alice")
            if ok and "echo" in urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query, keep_blank_values=True):
                self._echo(body)
                return
            if ok:
                self._send(200, b"welcome", [("Content-Type", "text/plain")])
                return
        challenge = 'Digest realm="%s", nonce="%s", opaque="%s", algorithm=%s' % (realm, nonce, opaque, algorithm)
        if qop != "none":
            challenge += ', qop="%s"' % qop
        self._send(401, b"denied", [("WWW-Authenticate", "Negotiate"), ("WWW-Authenticate", challenge)])

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_QUERY = _handle


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) >= 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        if len(sys.argv) == 4:
            # Clients must show a certificate this authority signed.
            context.verify_mode = ssl.CERT_REQUIRED
            context.load_verify_locations(sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
