#include "uLeituraAoGravar.h"

#include "uCancelamento.h"
#include "uCifraZip.h"
#include "uDeflateParalelo.h"
#include "uErro.h"
#include "uFilaFluxo.h"
#include "uPlataforma.h"
#include "uTextosArquivo.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

namespace arquivozip {

namespace {

constexpr qint64 cBloco = qint64(1) << 20;
constexpr qint64 cCabecalhoLocal = 30;

} // namespace

struct TLeituraAoGravar::TEstado {
  QString NomeZip;
  QString NomeEntrada;
  QString Senha;
  QFile Arquivo;
  TFilaFluxo *Saida = nullptr;

  std::mutex Trava;
  std::condition_variable Mudou;
  qint64 Gravados = 0;  // guarded by Trava
  qint64 FimDados = -1; // guarded by Trava; known once the writer is done
  bool Parar = false;   // guarded by Trava
  bool Acabou = false;  // guarded by Trava: Erro or the fields below hold the verdict
  std::exception_ptr Erro;

  // The reader's own, read by Concluir once Acabou.
  qint64 Lidos = 0;   // bytes of the file read so far
  qint64 Inicio = -1; // where the entry's data begins
  std::uint32_t CrcCompactado = 0;
  TResumoZip Inflado;
  std::thread Thread;

  [[noreturn]] void Danificado(const QString &pMotivo) const {
    throw EErro(QString("Arquivo compactado \"%1\" danificado. %2").arg(NomeZip, pMotivo));
  }

  // Waits until the file holds more than pAte bytes that may be read, or
  // the writer is done; returns how far the file may be read (the data's end
  // once it is known), or -1 when the reading is to stop.
  qint64 Esperar(qint64 pAte) {
    std::unique_lock l(Trava);
    Mudou.wait(l, [&] { return Parar || FimDados >= 0 || Gravados > pAte; });
    if (Parar)
      return -1;
    return FimDados >= 0 ? FimDados : Gravados;
  }

  // Reads the file from Lidos up to pAte into pDados.
  void Ler(char *pDados, qint64 pAte) {
    if (!Arquivo.seek(Lidos))
      throw EErro(textos::FalhaAoLer(NomeZip, Arquivo.errorString()));
    qint64 vFeito = 0;
    while (Lidos + vFeito < pAte) {
      const qint64 n = Arquivo.read(pDados + vFeito, pAte - Lidos - vFeito);
      if (n < 0)
        throw EErro(textos::FalhaAoLer(NomeZip, Arquivo.errorString()));
      if (n == 0)
        Danificado("O arquivo terminou antes do que foi gravado nele.");
      vFeito += n;
    }
    Lidos = pAte;
  }

  void Executar();
};

void TLeituraAoGravar::TEstado::Executar() {
  plataforma::ThreadEmSegundoPlano();
  // Whichever way the reading ends, Concluir learns it.
  struct TAcabar {
    TEstado &e;
    ~TAcabar() {
      {
        const std::lock_guard l(e.Trava);
        e.Acabou = true;
      }
      e.Mudou.notify_all();
    }
  } vAcabar{*this};
  try {
    // The local header: its two lengths tell where the data begins.
    char vCabecalho[cCabecalhoLocal];
    {
      const qint64 vAte = Esperar(cCabecalhoLocal - 1);
      if (vAte < 0)
        return;
      if (vAte < cCabecalhoLocal)
        Danificado("O cabeçalho da entrada está incompleto.");
      Ler(vCabecalho, cCabecalhoLocal);
    }
    const auto *c = reinterpret_cast<const uchar *>(vCabecalho);
    if (qFromLittleEndian<quint32>(c) != 0x04034b50)
      Danificado("O arquivo não começa por um cabeçalho de entrada.");
    Inicio =
        cCabecalhoLocal + qFromLittleEndian<quint16>(c + 26) + qFromLittleEndian<quint16>(c + 28);
    {
      std::vector<char> vResto(std::size_t(Inicio - cCabecalhoLocal));
      const qint64 vAte = Esperar(Inicio - 1);
      if (vAte < 0)
        return;
      if (vAte < Inicio)
        Danificado("O cabeçalho da entrada está incompleto.");
      Ler(vResto.data(), Inicio);
    }

    // An encrypted entry: salt and verifier first; its authentication code
    // is held back until the data's end is known.
    std::unique_ptr<TCifraZip> vCifra;
    if (!Senha.isEmpty()) {
      QByteArray vSal(int(cSalAes + cVerificadorAes), Qt::Uninitialized);
      const qint64 vAte = Esperar(Inicio + vSal.size() - 1);
      if (vAte < 0)
        return;
      if (vAte < Inicio + vSal.size())
        Danificado("Os dados da entrada cifrada estão incompletos.");
      Ler(vSal.data(), Inicio + vSal.size());
      CrcCompactado =
          TDeflateParalelo::Crc32(CrcCompactado, vSal.constData(), std::size_t(vSal.size()));
      vCifra = std::make_unique<TCifraZip>(Senha.toUtf8(), vSal.left(int(cSalAes)));
      if (!vCifra->Confere(vSal.mid(int(cSalAes))))
        throw EErro(QString("A senha não abre o arquivo compactado \"%1\".").arg(NomeZip));
    }
    const qint64 vCodigo = vCifra ? qint64(cAutenticacaoAes) : 0;

    struct TInflador {
      z_stream Z{};
      TInflador() {
        if (inflateInit2(&Z, -MAX_WBITS) != Z_OK)
          throw EErro("Memória insuficiente.");
      }
      ~TInflador() { inflateEnd(&Z); }
    } vInflador;
    z_stream &z = vInflador.Z;
    std::vector<char> vEntrada(static_cast<std::size_t>(cBloco));
    std::vector<char> vSaida(static_cast<std::size_t>(cBloco));
    std::uint32_t vCrc = 0;
    bool vFimDoFluxo = false;
    for (;;) {
      const qint64 vDisponivel = Esperar(Lidos);
      if (vDisponivel < 0)
        return;
      bool vFinal;
      {
        std::lock_guard l(Trava);
        vFinal = FimDados >= 0;
      }
      // Until the end is known the last bytes may be the code's.
      const qint64 vAte = std::min(Lidos + cBloco, vDisponivel - (vFinal ? vCodigo : 0));
      if (vAte <= Lidos) {
        if (vFinal)
          break;
        // Only what may be the code is there: wait for more.
        std::unique_lock l(Trava);
        const qint64 vVisto = Gravados;
        Mudou.wait(l, [&] { return Parar || FimDados >= 0 || Gravados > vVisto; });
        continue;
      }
      const qint64 n = vAte - Lidos;
      Ler(vEntrada.data(), vAte);
      CrcCompactado = TDeflateParalelo::Crc32(CrcCompactado, vEntrada.data(), std::size_t(n));
      if (vCifra)
        vCifra->Decifrar(reinterpret_cast<unsigned char *>(vEntrada.data()), std::size_t(n));
      if (vFimDoFluxo)
        Danificado("Há dados depois do fim do fluxo Deflate.");
      z.next_in = reinterpret_cast<Bytef *>(vEntrada.data());
      z.avail_in = uInt(n);
      while (z.avail_in > 0 && !vFimDoFluxo) {
        z.next_out = reinterpret_cast<Bytef *>(vSaida.data());
        z.avail_out = uInt(vSaida.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END)
          Danificado(z.msg ? QString::fromLatin1(z.msg) : QString("Fluxo Deflate inválido."));
        const std::size_t vSaiu = vSaida.size() - z.avail_out;
        vCrc = TDeflateParalelo::Crc32(vCrc, vSaida.data(), vSaiu);
        Inflado.Tamanho += qint64(vSaiu);
        // A consumer that dropped out takes nothing more; the reading goes
        // on for the verdict.
        if (Saida && vSaiu > 0)
          Saida->Entregar(QByteArray(vSaida.data(), qsizetype(vSaiu)));
        vFimDoFluxo = r == Z_STREAM_END;
      }
      if (vFimDoFluxo && z.avail_in > 0)
        Danificado("Há dados depois do fim do fluxo Deflate.");
    }
    if (!vFimDoFluxo)
      Danificado("Os dados terminam antes do fim do fluxo Deflate.");
    Inflado.Crc = vCrc;
    if (vCifra) {
      QByteArray vGuardado(int(vCodigo), Qt::Uninitialized);
      Ler(vGuardado.data(), Lidos + vCodigo);
      CrcCompactado =
          TDeflateParalelo::Crc32(CrcCompactado, vGuardado.constData(), std::size_t(vCodigo));
      if (vCifra->Autenticacao() != vGuardado)
        Danificado("O código de autenticação não confere: o arquivo foi alterado ou está "
                   "danificado.");
    }
    if (Saida)
      Saida->Terminar(Inflado);
  } catch (...) {
    const std::exception_ptr vErro = std::current_exception();
    if (Saida)
      Saida->Falhar(vErro);
    const std::lock_guard l(Trava);
    Erro = vErro;
  }
}

TLeituraAoGravar::TLeituraAoGravar(const QString &pArquivo, const QString &pNomeZip,
                                   const QString &pNomeEntrada, const QString &pSenha,
                                   TFilaFluxo *pSaida)
    : F(std::make_unique<TEstado>()) {
  F->NomeZip = pNomeZip;
  F->Saida = pSaida;
  F->NomeEntrada = pNomeEntrada;
  F->Senha = pSenha;
  F->Arquivo.setFileName(pArquivo);
  if (!F->Arquivo.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw EErro(textos::FalhaAoAbrir(pNomeZip, F->Arquivo.errorString()));
  F->Thread = std::thread([e = F.get()] { e->Executar(); });
}

TLeituraAoGravar::~TLeituraAoGravar() {
  {
    const std::lock_guard l(F->Trava);
    F->Parar = true;
  }
  F->Mudou.notify_all();
  // Also wakes the reader where it waits for its consumer.
  if (F->Saida)
    F->Saida->Falhar(std::make_exception_ptr(ECancelado()));
  if (F->Thread.joinable())
    F->Thread.join();
}

void TLeituraAoGravar::Gravados(qint64 pGravados) {
  {
    const std::lock_guard l(F->Trava);
    if (pGravados <= F->Gravados)
      return;
    F->Gravados = pGravados;
  }
  F->Mudou.notify_all();
}

void TLeituraAoGravar::Concluir(qint64 pFimDados, TResumoZip &pEsperado) {
  {
    std::unique_lock l(F->Trava);
    F->FimDados = pFimDados;
    F->Mudou.notify_all();
    F->Mudou.wait(l, [&] { return F->Acabou; });
  }
  F->Thread.join();
  if (F->Erro)
    std::rethrow_exception(F->Erro);
  if (F->Inicio < 0 || F->Lidos != pFimDados)
    F->Danificado("Há dados depois do fim do fluxo Deflate.");
  CompararLido(F->NomeZip, F->NomeEntrada, F->Inflado, pEsperado);
  pEsperado.InicioCompactado = F->Inicio;
  pEsperado.TamanhoCompactado = pFimDados - F->Inicio;
  pEsperado.CrcCompactado = F->CrcCompactado;
}

} // namespace arquivozip
