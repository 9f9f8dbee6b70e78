#include "uServicoFirebird.h"

#include "uCancelamento.h"
#include "uCodePage.h"
#include "uConfigInstalacao.h"
#include "uDados.h"
#include "uErro.h"
#include "uFirebird.h"
#include "uFirebirdRaii.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;
using fb::TConstrutor;
using fb::TStatus;

namespace {

// The attachment to the service manager; detached (or at least released)
// on every way out, also while the server is still working.
struct TServico {
  IService *p = nullptr;
  TServico() = default;
  TServico(const TServico &) = delete;
  TServico &operator=(const TServico &) = delete;
  ~TServico() {
    if (!p)
      return;
    TStatus s;
    try {
      p->detach(&s.Wrapper);
    } catch (const FbException &) {
      p->release();
    }
  }
};

QByteArray Utf8(const QString &s) { return s.toUtf8(); }

// One answer of the service manager to a query for isc_info_svc_line (and
// isc_info_svc_stdin): the line it brings goes to pLinha.
struct TResposta {
  bool Linha = false;      // brought a line of output
  std::size_t Pedidos = 0; // bytes of standard input the server asks for
  bool Aguardar = false;   // timed out or nothing ready yet: ask again
  // The service has ended once it neither prints, nor asks for anything,
  // nor says it is still at work.
  bool Terminou() const { return !Linha && Pedidos == 0 && !Aguardar; }
};

TResposta LerResposta(const std::vector<unsigned char> &pResposta,
                      const std::function<void(const QString &)> &pLinha) {
  TResposta r;
  const unsigned char *p = pResposta.data();
  const unsigned char *vFim = p + pResposta.size();
  while (p < vFim && *p != isc_info_end) {
    const unsigned char vItem = *p++;
    if (vItem == isc_info_svc_line) {
      if (vFim - p < 2)
        break;
      const auto vTamanho = unsigned(isc_portable_integer(p, 2));
      p += 2;
      if (vTamanho > unsigned(vFim - p))
        break;
      if (vTamanho > 0) {
        r.Linha = true;
        if (pLinha)
          pLinha(plataforma::TextoDoBanco(
              QByteArray(reinterpret_cast<const char *>(p), int(vTamanho))));
      }
      p += vTamanho;
    } else if (vItem == isc_info_svc_stdin) {
      if (vFim - p < 4)
        break;
      r.Pedidos = std::size_t(std::max<ISC_INT64>(isc_portable_integer(p, 4), 0));
      p += 4;
    } else if (vItem == isc_info_truncated || vItem == isc_info_svc_timeout ||
               vItem == isc_info_data_not_ready) {
      r.Aguardar = true;
    } else {
      break;
    }
  }
  return r;
}

// Reads the server's output, one line per query, until the service ends.
void LerLinhas(IService *pServico, ThrowStatusWrapper *w,
               const std::function<void(const QString &)> &pLinha) {
  const unsigned char vPedido[] = {isc_info_svc_line};
  // The buffer length travels as 16 bits.
  std::vector<unsigned char> vResposta(16384);
  do {
    pServico->query(w, 0, nullptr, sizeof(vPedido), vPedido, unsigned(vResposta.size()),
                    vResposta.data());
  } while (!LerResposta(vResposta, pLinha).Terminou());
}

// The longest piece of the backup sent with one query: the whole send
// buffer, its other items included, travels with a 16-bit length.
constexpr std::size_t cMaxPorConsulta = 65000;
// How long a stopped restore is followed to its end at most.
constexpr qint64 cEsperaParada = 3000;

// Follows a restore whose backup comes through the service's standard
// input: each query asks how many bytes the server waits for and for one line
// of its output, and the next query carries up to that many bytes of pLer
// (an empty piece ends the stream). The server answers within a second, so
// a stop is seen that often even while it works without asking for data.
//
// The server asks for 256 KiB at a time and a query carries at most
// cMaxPorConsulta, which the server takes as a short read. The answer to a
// query whose piece it took while waiting comes at once and asks for the
// next piece for its preload buffer, so that piece is sent while the server
// still works on the one before and waits there when it asks again: the
// server waits for the client once every two pieces, the least this
// protocol allows (the preload holds one piece, and nothing tells when it
// was taken).
void AlimentarRestauracao(IService *pServico, ThrowStatusWrapper *w,
                          const std::function<void(const QString &)> &pLinha,
                          const TServicoFirebird::TLerFluxo &pLer,
                          const TCancelamento *pCancelamento) {
  const unsigned char vPedido[] = {isc_info_svc_line, isc_info_svc_stdin};
  const unsigned char vEspera[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
  // The send buffer, laid out once: the wait, then the piece after its tag
  // and 16-bit length, then the end.
  constexpr std::size_t cInicio = sizeof(vEspera) + 3;
  std::vector<unsigned char> vEnvio(cInicio + cMaxPorConsulta + 1);
  std::copy(std::begin(vEspera), std::end(vEspera), vEnvio.begin());
  std::vector<unsigned char> vResposta(16384);
  std::size_t vPedidos = 0; // bytes the server asked for in its last answer
  bool vFimEnviado = false;
  // On a stop the stream is ended early and the server's failing restore
  // followed to its end for a while, so that it no longer holds the new
  // database when the call returns (a restore into the same name right after
  // would find it in use); past that while, the service is left as it is.
  QElapsedTimer vParada;
  auto Parando = [&] {
    if (!vParada.isValid() && pCancelamento && pCancelamento->Cancelado())
      vParada.start();
    if (vParada.isValid() && vParada.elapsed() > cEsperaParada)
      throw ECancelado();
    return vParada.isValid();
  };
  for (;;) {
    if (Parando())
      vFimEnviado = true;
    std::size_t vTamanhoEnvio = sizeof(vEspera);
    if (vPedidos > 0) {
      // Filled as far as the source gives.
      const std::size_t vQuer = vFimEnviado ? 0 : std::min(vPedidos, cMaxPorConsulta);
      std::size_t vTem = 0;
      while (vTem < vQuer) {
        const std::size_t n = pLer(vEnvio.data() + cInicio + vTem, vQuer - vTem);
        if (n == 0)
          break;
        vTem += std::min(n, vQuer - vTem);
      }
      if (vTem == 0)
        vFimEnviado = true;
      vEnvio[cInicio - 3] = isc_info_svc_line;
      vEnvio[cInicio - 2] = static_cast<unsigned char>(vTem & 0xFF);
      vEnvio[cInicio - 1] = static_cast<unsigned char>(vTem >> 8);
      vTamanhoEnvio = cInicio + vTem;
    }
    vEnvio[vTamanhoEnvio++] = isc_info_end;
    try {
      pServico->query(w, unsigned(vTamanhoEnvio), vEnvio.data(), sizeof(vPedido), vPedido,
                      unsigned(vResposta.size()), vResposta.data());
    } catch (const FbException &) {
      // The restore the stop cut short fails: that failure is the stop.
      if (Parando())
        throw ECancelado();
      throw;
    }
    const TResposta r = LerResposta(vResposta, pLinha);
    vPedidos = r.Pedidos;
    if (r.Terminou()) {
      if (Parando())
        throw ECancelado();
      return;
    }
  }
}

// Whether the server's status names pCodigo. A status vector is (kind,
// value) pairs, three words for a counted string.
bool TemCodigo(IStatus *pStatus, intptr_t pCodigo) {
  for (const intptr_t *v = pStatus->getErrors(); v && v[0] != isc_arg_end;
       v += v[0] == isc_arg_cstring ? 3 : 2)
    if (v[0] == isc_arg_gds && v[1] == pCodigo)
      return true;
  return false;
}

} // namespace

TProtocoloServico TServicoFirebird::ProtocoloBackup(const QString &pIPServidor,
                                                    const QString &pHostName) {
  if (pIPServidor == "127.0.0.1" || pIPServidor == "localhost" || pIPServidor == pHostName)
    return TProtocoloServico::psLocal;
  return TProtocoloServico::psTCPIP;
}

TProtocoloServico TServicoFirebird::ProtocoloRestauracao(const QString &pIPServidor) {
  return Trim(pIPServidor).isEmpty() ? TProtocoloServico::psLocal : TProtocoloServico::psTCPIP;
}

QString TServicoFirebird::NomeServico() const {
  return Protocolo == TProtocoloServico::psLocal ? QString("service_mgr") : Host + ":service_mgr";
}

TServicoFirebird TServicoFirebird::ParaRestauracao(const TDadosIni &pDadosIni) {
  TServicoFirebird r;
  r.Usuario = TConfigInstalacao::UsuarioBanco();
  r.Senha = TConfigInstalacao::SenhaRestauracao();
  r.Host = pDadosIni.IPServidor;
  r.Protocolo = ProtocoloRestauracao(pDadosIni.IPServidor);
  return r;
}

void TServicoFirebird::Backup(const QString &pBanco, const QString &pArquivo) {
  Executar(TAcao::acBackup, pBanco, pArquivo, 0, 0, false);
}

void TServicoFirebird::Restaurar(const QString &pArquivo, const QString &pBanco, int pTamanhoPagina,
                                 int pBuffers, bool pSubstituir) {
  Executar(TAcao::acRestaurar, pBanco, pArquivo, pTamanhoPagina, pBuffers, pSubstituir);
}

void TServicoFirebird::RestaurarDoFluxo(const TLerFluxo &pLer, const QString &pBanco,
                                        int pTamanhoPagina, int pBuffers, bool pSubstituir,
                                        const TCancelamento *pCancelamento) {
  Executar(TAcao::acRestaurar, pBanco, "stdin", pTamanhoPagina, pBuffers, pSubstituir, &pLer,
           pCancelamento);
}

void TServicoFirebird::Executar(TAcao pAcao, const QString &pBanco, const QString &pArquivo,
                                int pTamanhoPagina, int pBuffers, bool pSubstituir,
                                const TLerFluxo *pFluxo, const TCancelamento *pCancelamento) {
  TStatus s;
  ThrowStatusWrapper *w = &s.Wrapper;
  try {
    IUtil *u = fb::Master()->getUtilInterface();
    TConstrutor vAnexar;
    vAnexar.p = u->getXpbBuilder(w, IXpbBuilder::SPB_ATTACH, nullptr, 0);
    vAnexar.p->insertString(w, isc_spb_user_name, Utf8(Usuario).constData());
    vAnexar.p->insertString(w, isc_spb_password, Utf8(Senha).constData());
    vAnexar.p->insertTag(w, isc_spb_utf8_filename);
    // A host-less name would load the embedded engine into this process,
    // which cannot share a database the server has open and writes files as
    // this process's user. The loopback provider reaches the running server.
    if (Protocolo == TProtocoloServico::psLocal)
      vAnexar.p->insertString(w, isc_spb_config, "Providers=Loopback");

    TConstrutor vIniciar;
    vIniciar.p = u->getXpbBuilder(w, IXpbBuilder::SPB_START, nullptr, 0);
    if (pAcao == TAcao::acBackup) {
      vIniciar.p->insertTag(w, isc_action_svc_backup);
      vIniciar.p->insertString(w, isc_spb_dbname, Utf8(pBanco).constData());
      vIniciar.p->insertString(w, isc_spb_bkp_file, Utf8(pArquivo).constData());
      vIniciar.p->insertInt(w, isc_spb_options, isc_spb_bkp_no_garbage_collect);
      vIniciar.p->insertTag(w, isc_spb_verbose);
    } else {
      vIniciar.p->insertTag(w, isc_action_svc_restore);
      vIniciar.p->insertString(w, isc_spb_bkp_file, Utf8(pArquivo).constData());
      vIniciar.p->insertString(w, isc_spb_dbname, Utf8(pBanco).constData());
      vIniciar.p->insertInt(w, isc_spb_options,
                            (pSubstituir ? isc_spb_res_replace : isc_spb_res_create) |
                                isc_spb_res_no_shadow);
      if (pTamanhoPagina > 0)
        vIniciar.p->insertInt(w, isc_spb_res_page_size, pTamanhoPagina);
      if (pBuffers > 0)
        vIniciar.p->insertInt(w, isc_spb_res_buffers, pBuffers);
      vIniciar.p->insertTag(w, isc_spb_verbose);
    }

    fb::TLiberar<IProvider> vProvedor(fb::Master()->getDispatcher());
    TServico vServico;
    vServico.p = vProvedor.p->attachServiceManager(
        w, Utf8(NomeServico()).constData(), vAnexar.p->getBufferLength(w), vAnexar.p->getBuffer(w));
    vServico.p->start(w, vIniciar.p->getBufferLength(w), vIniciar.p->getBuffer(w));
    if (pFluxo)
      AlimentarRestauracao(vServico.p, w, OnProgress, *pFluxo, pCancelamento);
    else
      LerLinhas(vServico.p, w, OnProgress);
  } catch (const FbException &e) {
    if (TemCodigo(e.getStatus(), isc_gbak_open_bkup_error))
      throw EArquivoBackupNaoAberto(fb::TextoDoErro(e));
    throw EErro(fb::TextoDoErro(e));
  }
}

// The validations: services of their own, beside the backup and restore.

namespace {

// The repair service's validation fails, when it found damage, with gfix's
// own messages ("Summary of validation errors" and the counts): codes of
// gfix's facility, where a failure to attach or to start carries the
// engine's.
constexpr intptr_t cFacilidadeGfix = 3;
bool ResumoDaValidacao(IStatus *pStatus) {
  const intptr_t *v = pStatus->getErrors();
  if (!v || v[0] != isc_arg_gds)
    return false;
  return ((v[1] >> 16) & 0x1F) == cFacilidadeGfix;
}

// Attaches to the service manager as pServico names it.
void AnexarServico(const TServicoFirebird &pServico, IUtil *u, ThrowStatusWrapper *w,
                   fb::TLiberar<IProvider> &pProvedor, TServico &pAnexo) {
  TConstrutor vAnexar;
  vAnexar.p = u->getXpbBuilder(w, IXpbBuilder::SPB_ATTACH, nullptr, 0);
  vAnexar.p->insertString(w, isc_spb_user_name, Utf8(pServico.Usuario).constData());
  vAnexar.p->insertString(w, isc_spb_password, Utf8(pServico.Senha).constData());
  vAnexar.p->insertTag(w, isc_spb_utf8_filename);
  if (pServico.Protocolo == TProtocoloServico::psLocal)
    vAnexar.p->insertString(w, isc_spb_config, "Providers=Loopback");
  pAnexo.p =
      pProvedor.p->attachServiceManager(w, Utf8(pServico.NomeServico()).constData(),
                                        vAnexar.p->getBufferLength(w), vAnexar.p->getBuffer(w));
}

} // namespace

QStringList TServicoFirebird::ValidarOnline(const QString &pBanco, int pEsperaTravaSegundos) {
  QStringList r;
  TStatus s;
  ThrowStatusWrapper *w = &s.Wrapper;
  try {
    IUtil *u = fb::Master()->getUtilInterface();
    TConstrutor vIniciar;
    vIniciar.p = u->getXpbBuilder(w, IXpbBuilder::SPB_START, nullptr, 0);
    vIniciar.p->insertTag(w, isc_action_svc_validate);
    vIniciar.p->insertString(w, isc_spb_dbname, Utf8(pBanco).constData());
    vIniciar.p->insertInt(w, isc_spb_val_lock_timeout, pEsperaTravaSegundos);
    fb::TLiberar<IProvider> vProvedor(fb::Master()->getDispatcher());
    TServico vServico;
    AnexarServico(*this, u, w, vProvedor, vServico);
    vServico.p->start(w, vIniciar.p->getBufferLength(w), vIniciar.p->getBuffer(w));
    LerLinhas(vServico.p, w, [&](const QString &pLinha) {
      r << pLinha;
      if (OnProgress)
        OnProgress(pLinha);
    });
  } catch (const FbException &e) {
    throw EErro(fb::TextoDoErro(e));
  }
  return r;
}

QStringList TServicoFirebird::ValidarCompleto(const QString &pBanco) {
  TStatus s;
  ThrowStatusWrapper *w = &s.Wrapper;
  try {
    IUtil *u = fb::Master()->getUtilInterface();
    TConstrutor vIniciar;
    vIniciar.p = u->getXpbBuilder(w, IXpbBuilder::SPB_START, nullptr, 0);
    vIniciar.p->insertTag(w, isc_action_svc_repair);
    vIniciar.p->insertString(w, isc_spb_dbname, Utf8(pBanco).constData());
    vIniciar.p->insertInt(w, isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full);
    fb::TLiberar<IProvider> vProvedor(fb::Master()->getDispatcher());
    TServico vServico;
    AnexarServico(*this, u, w, vProvedor, vServico);
    vServico.p->start(w, vIniciar.p->getBufferLength(w), vIniciar.p->getBuffer(w));
    LerLinhas(vServico.p, w, OnProgress);
  } catch (const FbException &e) {
    if (!ResumoDaValidacao(e.getStatus()))
      throw EErro(fb::TextoDoErro(e));
    QStringList r;
    for (const QString &vLinha : fb::TextoDoErro(e).split(u'\n')) {
      QString v = vLinha;
      v.replace(u'\t', u' ');
      v = v.simplified();
      if (v.startsWith(u'-'))
        v = v.mid(1).trimmed();
      if (!v.isEmpty())
        r << v;
    }
    return r;
  }
  return {};
}

void TServicoFirebird::BackupNivel(const QString &pBanco, const QString &pArquivo, int pNivel) {
  // Seen from here only when the server shares this computer's files; a
  // name that exists here may be another file on a remote server, which is
  // refused as well rather than risked.
  if (QFileInfo::exists(pArquivo) || QFileInfo(pArquivo).isSymLink())
    throw EErro("O arquivo de incremento " + pArquivo +
                " já existe; o servidor não recebe um destino que já existe.");
  ExecutarPaginas(isc_action_svc_nbak, pBanco, {pArquivo}, pNivel);
}

void TServicoFirebird::RestaurarNiveis(const QStringList &pArquivos, const QString &pBanco) {
  if (pArquivos.isEmpty())
    throw EErro("Nenhum arquivo de incremento para restaurar.");
  ExecutarPaginas(isc_action_svc_nrest, pBanco, pArquivos, 0);
}

void TServicoFirebird::ExecutarPaginas(unsigned char pAcao, const QString &pBanco,
                                       const QStringList &pArquivos, int pNivel) {
  TStatus s;
  ThrowStatusWrapper *w = &s.Wrapper;
  try {
    IUtil *u = fb::Master()->getUtilInterface();
    TConstrutor vIniciar;
    vIniciar.p = u->getXpbBuilder(w, IXpbBuilder::SPB_START, nullptr, 0);
    vIniciar.p->insertTag(w, pAcao);
    vIniciar.p->insertString(w, isc_spb_dbname, Utf8(pBanco).constData());
    for (const QString &vArquivo : pArquivos)
      vIniciar.p->insertString(w, isc_spb_nbk_file, Utf8(vArquivo).constData());
    if (pAcao == isc_action_svc_nbak) {
      vIniciar.p->insertInt(w, isc_spb_nbk_level, pNivel);
      vIniciar.p->insertInt(w, isc_spb_options, isc_spb_nbk_no_triggers);
    }

    fb::TLiberar<IProvider> vProvedor(fb::Master()->getDispatcher());
    TServico vServico;
    AnexarServico(*this, u, w, vProvedor, vServico);
    vServico.p->start(w, vIniciar.p->getBufferLength(w), vIniciar.p->getBuffer(w));
    LerLinhas(vServico.p, w, OnProgress);
  } catch (const FbException &e) {
    throw EErro(fb::TextoDoErro(e));
  }
}
