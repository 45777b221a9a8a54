#!/usr/bin/python3
"""Loopback HTTP server with NTLM authentication, the peer of NtlmPeerTest.

Runs under Debian's /usr/bin/python3, whose python3-impacket module builds the challenge and,
independently of Quillmar's code, parses the authenticate message and recomputes its NTLMv2
proofs (impacket.ntlm.NTOWFv2 and hmac_md5, the parts of its computeResponseNTLMv2).

Prints "PORT <n>" once it listens, then serves until its standard input closes. HTTP/1.1 with
keep-alive and Content-Length throughout. NTLM state is kept per TCP connection, as real servers
do: an authenticate message is only checked against the challenge sent on its own connection.

Accounts (domain, user; compared case-insensitively): Domain\\User "Password", CORP\\alice
"secret", and bob without a domain "hunter2".

Paths:
  /negotiate-only   every answer is 401 with only "WWW-Authenticate: Negotiate"
  /combined/...     like any other path, but the challenge comes as "Negotiate, NTLM <b64>" in one
                    WWW-Authenticate value
  /open/...         200 to everything, no authentication
  /stats            JSON: for every connection so far, the NTLM messages that came over it
  ?delayChallengeMs=<n>  waits that long before it sends the challenge
  anything else     NTLM: no or a non-NTLM Authorization gives 401 "WWW-Authenticate: NTLM"; a
                    negotiate message gives 401 with the challenge and a non-empty body; an
                    authenticate message gives 200 when its NTLMv2 response checks out, else 401.
                    Both final answers carry a JSON report of what the server saw.
"""
import base64
import http.server
import json
import os
import struct
import sys
import threading
import time

from impacket import ntlm

ACCOUNTS = {("DOMAIN", "USER"): "Password", ("CORP", "ALICE"): "secret", ("", "BOB"): "hunter2"}
SERVER_DOMAIN = "QUILLTEST"
SERVER_NAME = "PEER"
CHALLENGE_BODY = b"<html><body>401 - NTLM challenge, please answer it.</body></html>\n" * 40

lock = threading.Lock()
connections = []  # per connection, in order of acceptance: list of message names


def ntlm_time_now():
    return 116444736000000000 + int(time.time() * 10000000)


def challenge_message():
    flags = (ntlm.NTLMSSP_NEGOTIATE_UNICODE | ntlm.NTLMSSP_REQUEST_TARGET | ntlm.NTLMSSP_NEGOTIATE_NTLM |
             ntlm.NTLMSSP_NEGOTIATE_ALWAYS_SIGN | ntlm.NTLMSSP_TARGET_TYPE_DOMAIN |
             ntlm.NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY | ntlm.NTLMSSP_NEGOTIATE_TARGET_INFO |
             ntlm.NTLMSSP_NEGOTIATE_VERSION)
    av_pairs = ntlm.AV_PAIRS()
    av_pairs[ntlm.NTLMSSP_AV_DOMAINNAME] = SERVER_DOMAIN.encode("utf-16le")
    av_pairs[ntlm.NTLMSSP_AV_HOSTNAME] = SERVER_NAME.encode("utf-16le")
    av_pairs[ntlm.NTLMSSP_AV_DNS_DOMAINNAME] = b"q\x00u\x00i\x00l\x00l\x00.\x00t\x00e\x00s\x00t\x00"
    av_pairs[ntlm.NTLMSSP_AV_TIME] = struct.pack("<q", ntlm_time_now())
    target_info = av_pairs.getData()
    target_name = SERVER_DOMAIN.encode("utf-16le")
    message = ntlm.NTLMAuthChallenge()
    message["flags"] = flags
    message["challenge"] = os.urandom(8)
    message["domain_len"] = message["domain_max_len"] = len(target_name)
    message["domain_offset"] = 48 + 8
    message["domain_name"] = target_name
    message["TargetInfoFields_len"] = message["TargetInfoFields_max_len"] = len(target_info)
    message["TargetInfoFields_offset"] = 48 + 8 + len(target_name)
    message["TargetInfoFields"] = target_info
    message["Version"] = b"\x0a\x00\x63\x45\x00\x00\x00\x0f"
    message["VersionLen"] = 8
    return message.getData(), message["challenge"], target_info


def verify(authenticate, server_challenge, target_info):
    """Checks an authenticate message with impacket; returns (ok, report)."""
    message = ntlm.NTLMAuthChallengeResponse()
    message.fromString(authenticate)
    flags = message["flags"]
    user = message["user_name"].decode("utf-16le")
    domain = message["domain_name"].decode("utf-16le")
    workstation = message["host_name"].decode("utf-16le")
    nt_response, lm_response = message["ntlm"], message["lanman"]
    report = {"user": user, "domain": domain, "workstation": workstation,
              "authenticateFlags": "0x%08x" % flags, "ntResponseLength": len(nt_response),
              "lmResponseLength": len(lm_response)}
    password = ACCOUNTS.get((domain.upper(), user.upper()))
    if password is None:
        report["reason"] = "unknown account"
        return False, report
    if len(nt_response) < 16 + 28 + 4:
        report["reason"] = "NT response too short for NTLMv2"
        return False, report
    nt_proof, blob = nt_response[:16], nt_response[16:]
    timestamp = struct.unpack("<q", blob[8:16])[0]
    client_challenge = blob[16:24]
    report["timestampSkewSeconds"] = abs(timestamp - ntlm_time_now()) / 10000000
    report["blobTargetInfoMatches"] = blob[28:-4] == target_info
    response_key = ntlm.NTOWFv2(user, password, domain)
    expected_proof = ntlm.hmac_md5(response_key, server_challenge + blob)
    expected_lm = ntlm.hmac_md5(response_key, server_challenge + client_challenge) + client_challenge
    report["ntProofMatches"] = nt_proof == expected_proof
    report["lmResponseMatches"] = lm_response == expected_lm
    ok = (blob[:2] == b"\x01\x01" and report["ntProofMatches"] and report["lmResponseMatches"] and
          report["blobTargetInfoMatches"])
    if not ok:
        report["reason"] = "the NTLMv2 response does not check out"
    return ok, report


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        with lock:
            self.connection_index = len(connections)
            connections.append([])
        self.server_challenge = None
        self.target_info = None
        self.negotiate = None

    def _record(self, name):
        with lock:
            connections[self.connection_index].append(name)

    def _send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _report(self, status, report, headers=()):
        with lock:
            report["connection"] = self.connection_index
            report["messagesOnConnection"] = list(connections[self.connection_index])
            report["connections"] = len(connections)
        report["negotiate"] = self.negotiate
        report["path"] = self.path
        report["method"] = self.command
        report["httpVersion"] = self.request_version
        report["userAgent"] = self.headers.get("User-Agent", "")
        self._send(status, json.dumps(report).encode(),
                   [("Content-Type", "application/json")] + list(headers))

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?")[0]
        if path == "/stats":
            with lock:
                stats = {"connections": [list(c) for c in connections]}
            self._send(200, json.dumps(stats).encode(), [("Content-Type", "application/json")])
            return
        if path.startswith("/open"):
            self._record("open")
            self._send(200, b"open to all", [("Content-Type", "text/plain")])
            return
        if path.startswith("/negotiate-only"):
            self._record("negotiate-only")
            self._send(401, b"Kerberos only", [("WWW-Authenticate", "Negotiate"), ("Content-Type", "text/plain")])
            return

        given = self.headers.get("Authorization", "")
        raw = None
        if given[:5].upper() == "NTLM ":
            try:
                raw = base64.b64decode(given[5:].strip(), validate=True)
            except ValueError:
                raw = None
        message_type = struct.unpack("<L", raw[8:12])[0] if raw and len(raw) >= 12 and raw[:8] == b"NTLMSSP\0" else 0

        if message_type == 1:
            self._record("negotiate")
            negotiate = ntlm.NTLMAuthNegotiate()
            negotiate.fromString(raw)
            self.negotiate = {"flags": "0x%08x" % negotiate["flags"],
                              "workstation": negotiate["host_name"].decode("latin-1"),
                              "domain": negotiate["domain_name"].decode("latin-1"),
                              "length": len(raw), "body": body.decode("utf-8", "replace")}
            challenge, self.server_challenge, self.target_info = challenge_message()
            if "delayChallengeMs=" in self.path:
                time.sleep(int(self.path.split("delayChallengeMs=")[1].split("&")[0]) / 1000.0)
            value = "NTLM " + base64.b64encode(challenge).decode()
            if path.startswith("/combined"):
                value = "Negotiate, " + value
            self._send(401, CHALLENGE_BODY, [("WWW-Authenticate", value), ("Content-Type", "text/html")])
            return
        if message_type == 3:
            self._record("authenticate")
            if self.server_challenge is None:
                self._report(401, {"authenticated": False, "reason": "no challenge on this connection"},
                             [("WWW-Authenticate", "NTLM")])
                return
            ok, report = verify(raw, self.server_challenge, self.target_info)
            self.server_challenge = None
            report["authenticated"] = ok
            report["body"] = body.decode("utf-8", "replace")
            self._report(200 if ok else 401, report, [] if ok else [("WWW-Authenticate", "NTLM")])
            return
        self._record("anonymous")
        self._send(401, b"authenticate first", [("WWW-Authenticate", "NTLM"), ("Content-Type", "text/plain")])

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = _handle


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
