#include "uCompressaoSimultanea.h"

#include "uErro.h"
#include "uFilaFluxo.h"
#include "uPlataforma.h"
#include "uTextosArquivo.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr auto cEspera = std::chrono::milliseconds(20);

} // namespace

TCompressaoSimultanea::TCompressaoSimultanea(const QString &pOrigem, const QString &pArquivoZip,
                                             int pNivel, const TCancelamento *pCancelamento,
                                             const QString &pSenha, bool pLerAoGravar,
                                             std::shared_ptr<arquivozip::TFilaFluxo> pSaida)
    : FOrigem(pOrigem), FArquivoZip(pArquivoZip), FNivel(pNivel), FSenha(pSenha),
      FLerAoGravar(pLerAoGravar), FSaida(pLerAoGravar ? std::move(pSaida) : nullptr),
      FParada(pCancelamento) {
  try {
    FAntes = plataforma::InfoArquivo(FOrigem);
    FExistia = true;
  } catch (const EErro &) {
    FExistia = false;
  }
  FThread = std::thread([this] { Executar(); });
}

TCompressaoSimultanea::~TCompressaoSimultanea() {
  FParada.Cancelar();
  FSinal.notify_all();
  // A read-back that waits for its consumer is woken too.
  EncerrarSaida();
  if (FThread.joinable())
    FThread.join();
  if (FReleitura.joinable())
    FReleitura.join();
  // Finished, but nobody took it (the run failed or was stopped after the
  // server's end, or during Concluir): it must not stay beside last week's
  // archive.
  if (!FEntregue && FConclusao == TConclusao::tcConferido)
    QFile::remove(FArquivoZip);
}

void TCompressaoSimultanea::EncerrarSaida(std::exception_ptr pErro) {
  if (FSaida)
    FSaida->Falhar(pErro ? pErro : std::make_exception_ptr(ECancelado()));
}

void TCompressaoSimultanea::ServicoTerminou() {
  {
    std::lock_guard l(FMutex);
    if (FTerminou)
      return;
    FTerminou = true;
  }
  FSinal.notify_all();
  // The file is final: its check reads it while the compression catches up.
  FReleitura = std::thread([this] { Reler(); });
}

void TCompressaoSimultanea::Reler() {
  plataforma::ThreadEmSegundoPlano();
  arquivozip::TResumoZip vFinal;
  std::exception_ptr vErro;
  try {
    vFinal = arquivozip::ResumoDoArquivo(FOrigem, [&](qint64 pLidos) {
      FConferidos = pLidos;
      FParada.Verificar();
    });
    // The size by the system too: what was read is all there is.
    if (plataforma::InfoArquivo(FOrigem).Tamanho != vFinal.Tamanho)
      vFinal.Tamanho = -1;
  } catch (...) {
    vErro = std::current_exception();
  }
  {
    std::lock_guard l(FMutex);
    FFinal = vFinal;
    FErroFinal = vErro;
    FRelido = true;
  }
  FSinal.notify_all();
}

std::chrono::steady_clock::duration TCompressaoSimultanea::DesdeOInicio() {
  std::unique_lock l(FMutex);
  FSinal.wait(l, [&] { return FIniciou || FAcabou; });
  return FIniciou ? std::chrono::steady_clock::now() - FInicio
                  : std::chrono::steady_clock::duration{};
}

void TCompressaoSimultanea::Executar() {
  plataforma::ThreadEmSegundoPlano();
  try {
    // The server has begun once the file is there and no longer the previous
    // backup (it truncates or recreates it). Until then the old content must
    // not be read.
    for (;;) {
      bool vMudou = false;
      try {
        const plataforma::TInfoArquivo a = plataforma::InfoArquivo(FOrigem);
        vMudou = !FExistia || a.Tamanho != FAntes.Tamanho || a.Modificado != FAntes.Modificado;
      } catch (const EErro &) {
        vMudou = false; // not there (yet)
      }
      FParada.Verificar();
      std::unique_lock l(FMutex);
      if (vMudou || FTerminou)
        break;
      FSinal.wait_for(l, cEspera);
    }
    QFile vFonte(FOrigem);
    if (!vFonte.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
      throw EErro(textos::FalhaAoAbrir(FOrigem, vFonte.errorString()));
    {
      std::lock_guard l(FMutex);
      FIniciou = true;
      FInicio = std::chrono::steady_clock::now();
    }
    FSinal.notify_all();

    arquivozip::TEntradaZip vEntrada;
    vEntrada.Nome = QFileInfo(FOrigem).fileName();
    vEntrada.Tamanho = -1; // not known until the server is done
    vEntrada.ArquivoFinal = FOrigem;
    vEntrada.Senha = FSenha;
    vEntrada.LerAoGravar = FLerAoGravar;
    vEntrada.Saida = FSaida.get();
    const auto vLer = [&](unsigned char *pDados, std::size_t pTamanho) -> std::size_t {
      for (;;) {
        // Once per block: a file the server has finished is read without
        // ever reaching the waits below.
        FParada.Verificar();
        const qint64 n = vFonte.read(reinterpret_cast<char *>(pDados), qint64(pTamanho));
        if (n < 0)
          throw EErro(textos::FalhaAoLer(FOrigem, vFonte.errorString()));
        if (n > 0) {
          FLidos += n;
          return std::size_t(n);
        }
        // At the end of what has been written so far.
        bool vTerminou;
        {
          std::unique_lock l(FMutex);
          vTerminou = FTerminou;
          if (!vTerminou)
            FSinal.wait_for(l, cEspera);
        }
        if (vTerminou) {
          // Everything the server wrote was visible before it said it ended.
          const qint64 m = vFonte.read(reinterpret_cast<char *>(pDados), qint64(pTamanho));
          if (m < 0)
            throw EErro(textos::FalhaAoLer(FOrigem, vFonte.errorString()));
          FLidos += m;
          return std::size_t(m);
        }
      }
    };
    const unsigned vDeixandoUm = plataforma::NucleosDisponiveis() - 1;
    const auto vLimite = [&]() -> unsigned {
      if (vDeixandoUm == 0)
        return 0;
      std::lock_guard l(FMutex);
      return FTerminou ? 0 : vDeixandoUm;
    };
    TConclusao vConclusao = TConclusao::tcDiferente;
    arquivozip::CompactarFonte(
        vLer, vEntrada, FArquivoZip, FNivel, {},
        [&](const arquivozip::TResumoZip &pResumo) {
          // The entry's time and mode are those of the final file. Its
          // re-read began when the service ended (the source only ends
          // after that).
          arquivozip::TResumoZip vFinal;
          {
            std::unique_lock l(FMutex);
            FSinal.wait(l, [&] { return FRelido; });
            if (FErroFinal)
              std::rethrow_exception(FErroFinal);
            vFinal = FFinal;
          }
          if (vFinal.Crc != pResumo.Crc || vFinal.Tamanho != pResumo.Tamanho)
            return false;
          vConclusao = TConclusao::tcConferido;
          FResumo = pResumo;
          return true;
        },
        vLimite);
    FConclusao = vConclusao;
  } catch (const ECancelado &) {
    FConclusao = TConclusao::tcFalhou;
    EncerrarSaida();
  } catch (const std::exception &e) {
    FConclusao = TConclusao::tcFalhou;
    FErro = MensagemDoErro(e);
    EncerrarSaida(std::current_exception());
  }
  // Never begun, or the read-back never created: nobody else ends it.
  EncerrarSaida();
  {
    std::lock_guard l(FMutex);
    FAcabou = true;
  }
  FSinal.notify_all();
}

TCompressaoSimultanea::TConclusao
TCompressaoSimultanea::Concluir(const std::function<void(qint64, qint64)> &pProgresso) {
  ServicoTerminou();
  qint64 vTamanho = 0;
  try {
    vTamanho = plataforma::InfoArquivo(FOrigem).Tamanho;
  } catch (const EErro &) {
  }
  for (;;) {
    {
      std::unique_lock l(FMutex);
      if (FSinal.wait_for(l, std::chrono::milliseconds(100), [&] { return FAcabou; }))
        break;
    }
    if (pProgresso) {
      try {
        pProgresso(FLidos.load(), std::max(vTamanho, FLidos.load()));
      } catch (...) {
        // The owner gave up waiting: the compression stops within a block,
        // without waiting for the owner to drop it.
        FParada.Cancelar();
        EncerrarSaida();
        throw;
      }
    }
  }
  FThread.join();
  FParada.Verificar();
  if (pProgresso && FConclusao == TConclusao::tcConferido)
    pProgresso(FLidos.load(), FLidos.load());
  FEntregue = true;
  return FConclusao;
}
