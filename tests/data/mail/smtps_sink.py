"""Local test servers on 127.0.0.1 for the mail and internet-check tests.

Listens with implicit TLS on three ports chosen by the system and prints them on one line
"PORTS <smtps> <smtps-other-name> <https>":
- an SMTPS sink (certificate A) that requires AUTH (login "lab", password "secret"), refuses
  recipients whose address starts with "refuse", and stores every message it accepts as
  msgN.eml plus msgN.json (envelope, headers and one file per decoded MIME leaf part);
- the same sink with certificate B (for the host-name check);
- a tiny HTTPS server (certificate A): "/ok" answers 200, "/moved" redirects to "/ok",
  anything else answers 404.
Runs until it is terminated.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


class Sink:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, "msg%d" % self.count)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for i, part in enumerate(msg.walk()):
            if part.is_multipart():
                continue
            name = "%s.part%d" % (base, i)
            with open(name, "wb") as f:
                f.write(part.get_payload(decode=True) or b"")
            parts.append({
                "content_type": part.get_content_type(),
                "charset": part.get_content_charset(),
                "filename": part.get_filename(),
                "disposition": part.get_content_disposition(),
                "file": name,
            })
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["From"]),
            "to": str(msg["To"]),
            "subject": str(msg["Subject"]),
            "has_date": msg["Date"] is not None,
            "content_type": msg.get_content_type(),
            "parts": parts,
        }
        with open(base + ".json.tmp", "w") as f:
            json.dump(summary, f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == b"lab" and auth_data.password == b"secret"
    return AuthResult(success=ok, handled=False)


class Https(asyncio.Protocol):
    def connection_made(self, transport):
        self.transport = transport
        self.data = b""

    def data_received(self, data):
        self.data += data
        if b"\r\n\r\n" not in self.data:
            return
        path = self.data.split(b"\r\n", 1)[0].split(b" ")[1]
        if path == b"/ok":
            head = b"HTTP/1.1 200 OK\r\n"
        elif path == b"/moved":
            head = b"HTTP/1.1 302 Found\r\nLocation: /ok\r\n"
        else:
            head = b"HTTP/1.1 404 Not Found\r\n"
        self.transport.write(head + b"Content-Length: 2\r\nConnection: close\r\n\r\nok")
        self.transport.close()


def context(cert, key):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--cert2", required=True)
    ap.add_argument("--key2", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    sink = Sink(args.out)

    def smtp():
        return SMTP(sink, hostname="sink.test", authenticator=authenticate, auth_required=True,
                    auth_require_tls=False)

    a = loop.run_until_complete(
        loop.create_server(smtp, host="127.0.0.1", port=0, ssl=context(args.cert, args.key)))
    b = loop.run_until_complete(
        loop.create_server(smtp, host="127.0.0.1", port=0, ssl=context(args.cert2, args.key2)))
    h = loop.run_until_complete(
        loop.create_server(Https, host="127.0.0.1", port=0, ssl=context(args.cert, args.key)))
    ports = [s.sockets[0].getsockname()[1] for s in (a, b, h)]
    print("PORTS %d %d %d" % tuple(ports), flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
