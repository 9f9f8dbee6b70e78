#!/usr/bin/env python3
"""Local HTTP(S) server for the portal tests.

Listens on 127.0.0.1 on a free port, prints the port on its first line of
output, and for every connection records the exact bytes of the request
(request line, headers and body) in <pasta>/pedido_<n>.bin, then sends the
configured answer and closes the connection.

  --tls CERT KEY      speak TLS with this certificate and key
  --status N          status code of the answer (200)
  --tipo TEXT         Content-Type of the answer (none when empty)
  --corpo FILE        file whose bytes are the answer's body (empty body)
  --cabecalho LINE    an extra header line of the answer (repeatable)
  --parado            accept connections and never answer
  --tamanho N         the body is --corpo repeated up to N bytes, made while
                      it is sent (a huge answer costs the server no memory)
  --sem-comprimento   no Content-Length: the body ends when the connection does
  --cortar N          announce the whole body, send only its first N bytes
                      and close the connection
  --gotejar S         send the first bytes of the body at once, then one byte
                      every S seconds
"""
import argparse
import os
import socket
import ssl
import sys
import time


def ler_pedido(conexao):
    dados = b""
    while b"\r\n\r\n" not in dados:
        parte = conexao.recv(65536)
        if not parte:
            return dados
        dados += parte
    cabecalho, _, corpo = dados.partition(b"\r\n\r\n")
    tamanho = 0
    for linha in cabecalho.split(b"\r\n")[1:]:
        nome, _, valor = linha.partition(b":")
        if nome.strip().lower() == b"content-length":
            tamanho = int(valor.strip())
    while len(corpo) < tamanho:
        parte = conexao.recv(65536)
        if not parte:
            break
        corpo += parte
    return cabecalho + b"\r\n\r\n" + corpo


def pedacos(padrao, tamanho):
    """The body in pieces of about 64 KiB: padrao repeated up to tamanho bytes."""
    if not padrao:
        padrao = b"x"
    bloco = padrao * max(1, 65536 // len(padrao))
    enviado = 0
    while enviado < tamanho:
        parte = bloco[: tamanho - enviado]
        enviado += len(parte)
        yield parte


def enviar_corpo(conexao, a, corpo, tamanho):
    limite = tamanho if a.cortar is None else min(a.cortar, tamanho)
    if a.gotejar:
        inicio = corpo[:8] if corpo else b"x" * 8
        conexao.sendall(inicio[:limite])
        for i in range(len(inicio), limite):
            time.sleep(a.gotejar)
            conexao.sendall(corpo[i : i + 1] if i < len(corpo) else b"x")
        return
    for parte in pedacos(corpo, limite) if a.tamanho is not None else [corpo[:limite]]:
        conexao.sendall(parte)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("pasta")
    p.add_argument("--tls", nargs=2)
    p.add_argument("--status", type=int, default=200)
    p.add_argument("--tipo", default="")
    p.add_argument("--corpo")
    p.add_argument("--cabecalho", action="append", default=[])
    p.add_argument("--parado", action="store_true")
    p.add_argument("--tamanho", type=int)
    p.add_argument("--sem-comprimento", action="store_true")
    p.add_argument("--cortar", type=int)
    p.add_argument("--gotejar", type=float)
    a = p.parse_args()

    corpo = b""
    if a.corpo:
        with open(a.corpo, "rb") as f:
            corpo = f.read()

    servidor = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    servidor.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    servidor.bind(("127.0.0.1", 0))
    servidor.listen(16)
    print(servidor.getsockname()[1], flush=True)

    contexto = None
    if a.tls:
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(a.tls[0], a.tls[1])

    presos = []
    n = 0
    while True:
        conexao, _ = servidor.accept()
        if a.parado:
            presos.append(conexao)  # kept open, never read, never answered
            continue
        try:
            if contexto:
                conexao = contexto.wrap_socket(conexao, server_side=True)
            pedido = ler_pedido(conexao)
            if not pedido:
                # The client went away without a byte (a refused
                # certificate under TLS 1.3 ends this way): no request.
                continue
            n += 1
            caminho = os.path.join(a.pasta, "pedido_%d.bin" % n)
            with open(caminho + ".tmp", "wb") as f:
                f.write(pedido)
            os.replace(caminho + ".tmp", caminho)
            resposta = b"HTTP/1.1 %d Teste\r\n" % a.status
            if a.tipo:
                resposta += b"Content-Type: " + a.tipo.encode() + b"\r\n"
            for linha in a.cabecalho:
                resposta += linha.encode() + b"\r\n"
            tamanho = len(corpo) if a.tamanho is None else a.tamanho
            if not a.sem_comprimento:
                resposta += b"Content-Length: %d\r\n" % tamanho
            conexao.sendall(resposta + b"Connection: close\r\n\r\n")
            enviar_corpo(conexao, a, corpo, tamanho)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped reading: what a cut-off answer looks like
        except (ssl.SSLError, OSError) as e:
            print("falha: %s" % e, file=sys.stderr, flush=True)
        finally:
            try:
                conexao.close()
            except OSError:
                pass


if __name__ == "__main__":
    main()
