#!/usr/bin/env python3
"""A TCP forwarder on loopback, for tests of a lost database connection.

encaminhador.py PORTA DESTINO_HOST DESTINO_PORTA [BYTES_POR_SEGUNDO]

Listens on 127.0.0.1:PORTA (0: any free port), prints the port it listens on
and forwards every connection to the target, each direction at most
BYTES_POR_SEGUNDO when given (a slow line). Killing the process cuts every
connection at once, as a network drop or a server restart would; SIGUSR1
cuts the open connections but keeps listening, as a dropped line that comes
back at once would.
"""
import signal
import socket
import sys
import threading
import time


def bombear(origem, destino, taxa):
    bloco = 65536 if taxa <= 0 else max(1024, min(65536, taxa // 10))
    try:
        while True:
            dados = origem.recv(bloco)
            if not dados:
                break
            destino.sendall(dados)
            if taxa > 0:
                time.sleep(len(dados) / taxa)
    except OSError:
        pass
    finally:
        for s in (origem, destino):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


abertas = set()


def cortar_abertas(*_):
    for s in list(abertas):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    signal.signal(signal.SIGUSR1, cortar_abertas)
    porta = int(sys.argv[1])
    alvo = (sys.argv[2], int(sys.argv[3]))
    taxa = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    servidor = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    servidor.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    servidor.bind(("127.0.0.1", porta))
    servidor.listen(16)
    print(servidor.getsockname()[1], flush=True)
    while True:
        cliente, _ = servidor.accept()
        try:
            remoto = socket.create_connection(alvo)
        except OSError:
            cliente.close()
            continue
        abertas.update((cliente, remoto))
        for a, b in ((cliente, remoto), (remoto, cliente)):
            threading.Thread(target=bombear, args=(a, b, taxa), daemon=True).start()


if __name__ == "__main__":
    main()
