#!/usr/bin/python3
"""Local SMTP server for the e-mail tests (aiosmtpd, Debian python3-aiosmtpd).

Listens on 127.0.0.1 on a free port and prints the port on its first line.
AUTH is always required. With --tls the server offers STARTTLS with that
certificate and takes no command but EHLO/STARTTLS/QUIT before it; without
it there is no STARTTLS and AUTH is accepted in the clear, so that a client
that would send its credentials unprotected is seen doing so.

Every AUTH attempt is written to <pasta>/auth_<n>.json (mechanism, user,
whether the password matched, whether TLS was on); every message to
<pasta>/mensagem_<n>.eml (the bytes as received) and mensagem_<n>.json (the
envelope and the subject and body as Python's e-mail parser decodes them).

  servidor_smtp.py PASTA --usuario U --senha S [--tls CERT KEY]
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def gravar(pasta, prefixo, extensao, dados):
    n = 1
    while os.path.exists(os.path.join(pasta, "%s_%d.%s" % (prefixo, n, extensao))):
        n += 1
    caminho = os.path.join(pasta, "%s_%d.%s" % (prefixo, n, extensao))
    with open(caminho + ".tmp", "wb") as f:
        f.write(dados)
    os.replace(caminho + ".tmp", caminho)
    return n


class Recebedor:
    def __init__(self, pasta):
        self.pasta = pasta

    async def handle_DATA(self, server, session, envelope):
        bruto = envelope.original_content or envelope.content
        n = gravar(self.pasta, "mensagem", "eml", bruto)
        m = email.message_from_bytes(bruto, policy=email.policy.default)
        resumo = {
            "de": envelope.mail_from,
            "para": envelope.rcpt_tos,
            "tls": session.ssl is not None,
            "autenticado": session.authenticated,
            "assunto": str(m["Subject"]),
            "cabecalhos": bruto.split(b"\r\n\r\n")[0].decode("ascii", "replace"),
            "tipo": m.get_content_type(),
            "charset": m.get_content_charset(),
            "corpo": m.get_content(),
        }
        with open(os.path.join(self.pasta, "mensagem_%d.json.tmp" % n), "w") as f:
            json.dump(resumo, f, ensure_ascii=False)
        os.replace(os.path.join(self.pasta, "mensagem_%d.json.tmp" % n),
                   os.path.join(self.pasta, "mensagem_%d.json" % n))
        return "250 OK"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("pasta")
    p.add_argument("--usuario", required=True)
    p.add_argument("--senha", required=True)
    p.add_argument("--tls", nargs=2)
    a = p.parse_args()

    contexto = None
    if a.tls:
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(a.tls[0], a.tls[1])

    def autenticar(server, session, envelope, mecanismo, dados):
        ok = False
        usuario = ""
        if isinstance(dados, LoginPassword):
            usuario = dados.login.decode("utf-8", "replace")
            ok = usuario == a.usuario and dados.password.decode("utf-8", "replace") == a.senha
        tentativa = {"mecanismo": mecanismo, "usuario": usuario, "senha_confere": ok,
                     "tls": session.ssl is not None}
        gravar(a.pasta, "auth", "json", json.dumps(tentativa).encode())
        return AuthResult(success=ok)

    def fabrica():
        return SMTP(
            Recebedor(a.pasta),
            hostname="localhost",
            tls_context=contexto,
            require_starttls=contexto is not None,
            auth_required=True,
            auth_require_tls=contexto is not None,
            authenticator=autenticar,
        )

    laco = asyncio.new_event_loop()
    servidor = laco.run_until_complete(laco.create_server(fabrica, "127.0.0.1", 0))
    print(servidor.sockets[0].getsockname()[1], flush=True)
    laco.run_forever()


if __name__ == "__main__":
    main()
