// The services API against the running server: the protocol rule, the local
// path that must reach the server (never an engine inside this process), the
// TCP path, the restore, and the server's own failure texts.
#include "uCancelamento.h"
#include "uCenarioBackup.h"
#include "uErro.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using P = TProtocoloServico;

TEST(TProtocoloTeste, RegraDoBackupEDaRestauracao) {
  struct TCaso {
    QString Servidor;
    QString Maquina;
    P Backup;
    P Restauracao;
  };
  const TCaso vCasos[] = {
      {"127.0.0.1", "hotel-srv", P::psLocal, P::psTCPIP},
      {"localhost", "hotel-srv", P::psLocal, P::psTCPIP},
      {"LOCALHOST", "hotel-srv", P::psTCPIP, P::psTCPIP},
      {"hotel-srv", "hotel-srv", P::psLocal, P::psTCPIP},
      {"HOTEL-SRV", "hotel-srv", P::psTCPIP, P::psTCPIP},
      {"192.168.0.10", "hotel-srv", P::psTCPIP, P::psTCPIP},
      {" \t", "hotel-srv", P::psTCPIP, P::psLocal},
  };
  for (const TCaso &c : vCasos) {
    EXPECT_EQ(TServicoFirebird::ProtocoloBackup(c.Servidor, c.Maquina), c.Backup)
        << c.Servidor.toStdString();
    EXPECT_EQ(TServicoFirebird::ProtocoloRestauracao(c.Servidor), c.Restauracao)
        << c.Servidor.toStdString();
  }
  TServicoFirebird s;
  s.Host = "srv";
  s.Protocolo = P::psTCPIP;
  EXPECT_EQ(s.NomeServico(), "srv:service_mgr");
  s.Protocolo = P::psLocal;
  EXPECT_EQ(s.NomeServico(), "service_mgr");
}

bool MotorCarregado() {
  std::ifstream f("/proc/self/maps");
  std::string l;
  while (std::getline(f, l))
    if (l.find("libEngine") != std::string::npos)
      return true;
  return false;
}

QString DonoDoArquivo(const QString &pArquivo) { return QFileInfo(pArquivo).owner(); }

class TServicoTeste : public ::testing::TestWithParam<P> {
protected:
  teste::TCenarioBackup C; // its own connection and the program's are open
  TServicoFirebird Servico() {
    TServicoFirebird s;
    s.Usuario = teste::Usuario();
    s.Senha = teste::Senha();
    s.Host = "127.0.0.1";
    s.Protocolo = GetParam();
    s.OnProgress = [this](const QString &l) { Linhas << l; };
    return s;
  }
  QStringList Linhas;
};

TEST_P(TServicoTeste, BackupERestauracaoPeloServidorComConexoesAbertas) {
  TServicoFirebird s = Servico();
  const QString vBackup = C.Banco.PastaBanco() + "orvo.fbk";
  s.Backup(C.Banco.Arquivo(), vBackup);
  EXPECT_GT(Linhas.size(), 10);
  EXPECT_TRUE(Linhas.first().startsWith("gbak:")) << Linhas.first().toStdString();
  ASSERT_TRUE(QFileInfo(vBackup).size() > 0);
  // The server wrote the file, as its own user; no engine was loaded here.
#ifndef _WIN32
  EXPECT_EQ(DonoDoArquivo(vBackup), "firebird");
#endif
  EXPECT_FALSE(MotorCarregado());

  Linhas.clear();
  const QString vRestaurado = C.Banco.PastaBanco() + "orvo_restaurado.fdb";
  s.Restaurar(vBackup, vRestaurado, 4096, 4096);
  EXPECT_GT(Linhas.size(), 10);
  fb::TConexaoFB c;
  c.Conectar("127.0.0.1:" + vRestaurado, teste::Usuario(), teste::Senha());
  const auto r = c.Executar("SELECT mon$page_size, mon$page_buffers FROM mon$database");
  EXPECT_EQ(r.Campos[0].Inteiro, 4096);
  EXPECT_EQ(r.Campos[1].Inteiro, 4096);
  EXPECT_EQ(c.Executar("SELECT COUNT(*) FROM versao").Campos[0].Inteiro, 1);
  c.Desconectar();
  // Restoring again over the scratch database replaces it.
  s.Restaurar(vBackup, vRestaurado, 4096, 4096);
  EXPECT_FALSE(MotorCarregado());

  // Without replacing, the server itself refuses an existing file, also
  // through a link, and leaves it whole.
  const QString vLink = C.Banco.PastaBanco() + "link.fdb";
  ASSERT_TRUE(QFile::link(vRestaurado, vLink));
  for (const QString &vAlvo : {vRestaurado, vLink})
    EXPECT_THROW(s.Restaurar(vBackup, vAlvo, 0, 0, false), EErro) << vAlvo.toStdString();
  c.Conectar("127.0.0.1:" + vRestaurado, teste::Usuario(), teste::Senha());
  EXPECT_EQ(c.Executar("SELECT COUNT(*) FROM versao").Campos[0].Inteiro, 1);
  c.Desconectar();
  // A new file keeps the page size the backup carries.
  const QString vNovo = C.Banco.PastaBanco() + "novo.fdb";
  s.Restaurar(vBackup, vNovo, 0, 0, false);
  c.Conectar("127.0.0.1:" + vNovo, teste::Usuario(), teste::Senha());
  EXPECT_EQ(c.Executar("SELECT mon$page_size FROM mon$database").Campos[0].Inteiro,
            C.Banco.Inteiro("SELECT mon$page_size FROM mon$database"));
  c.Desconectar();
}

TEST_P(TServicoTeste, SenhaErradaEhRecusadaPeloServidor) {
  TServicoFirebird s = Servico();
  s.Senha = "senha-errada";
  try {
    s.Backup(C.Banco.Arquivo(), C.Banco.PastaBanco() + "orvo.fbk");
    FAIL() << "a wrong password was accepted";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("password")) << e.Mensagem().toStdString();
    // Not a file the server could not create: nothing to try again over.
    EXPECT_EQ(dynamic_cast<const EArquivoBackupNaoAberto *>(&e), nullptr);
  }
  EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo.fbk"));
}

TEST_P(TServicoTeste, FalhasDoServidorChegamComOTextoDele) {
  TServicoFirebird s = Servico();
  // A folder the server's user may read but not write in (this process's
  // user owns it), as a database folder can be.
  const QString vFechada = C.Banco.Raiz() + "fechada/";
  ASSERT_TRUE(QDir().mkpath(vFechada));
  ASSERT_TRUE(QFile::setPermissions(vFechada, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
  struct TCaso {
    const char *Nome;
    QString Banco;
    QString Arquivo;
    QString NaMensagem;    // the server names what failed
    bool ArquivoNaoAberto; // the server could not create or open the backup file
  };
  const TCaso vCasos[] = {
      {"pasta inexistente", C.Banco.Arquivo(), C.Banco.Raiz() + "nao-existe/orvo.fbk",
       "nao-existe/orvo.fbk", true},
      {"pasta sem escrita", C.Banco.Arquivo(), vFechada + "orvo.fbk", vFechada + "orvo.fbk", true},
      {"banco inexistente", C.Banco.PastaBanco() + "nao-existe.fdb", C.Banco.PastaBanco() + "x.fbk",
       "nao-existe.fdb", false},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    try {
      s.Backup(c.Banco, c.Arquivo);
      ADD_FAILURE() << "the server's backup did not fail";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(c.NaMensagem)) << e.Mensagem().toStdString();
      EXPECT_EQ(dynamic_cast<const EArquivoBackupNaoAberto *>(&e) != nullptr, c.ArquivoNaoAberto)
          << e.Mensagem().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(c.Arquivo));
  }
  // A backup file that is not one.
  teste::EscreverArquivo(C.Banco.PastaBanco() + "lixo.fbk", teste::BytesAleatorios(100000));
  QFile::setPermissions(C.Banco.PastaBanco() + "lixo.fbk",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
  EXPECT_THROW(s.Restaurar(C.Banco.PastaBanco() + "lixo.fbk",
                           C.Banco.PastaBanco() + "orvo_restaurado.fdb", 4096, 4096),
               EErro);
}

// A backup file handed over as a stream, in pieces of at most pPeca bytes;
// pCorte: where the stream ends early (-1: its end).
struct TFonte {
  QByteArray Dados;
  qsizetype Posicao = 0;
  qsizetype Corte = -1;
  std::size_t Peca = 1 << 20;
  std::size_t operator()(unsigned char *p, std::size_t n) {
    const qsizetype vFim = Corte < 0 ? Dados.size() : Corte;
    const auto vTam = std::min<qsizetype>({qsizetype(n), qsizetype(Peca), vFim - Posicao});
    std::memcpy(p, Dados.constData() + Posicao, std::size_t(vTam));
    Posicao += vTam;
    return std::size_t(vTam);
  }
};

TEST_P(TServicoTeste, RestauracaoPelaEntradaDoServico) {
  C.Encher(40000);
  TServicoFirebird s = Servico();
  const QString vBackup = C.Banco.PastaBanco() + "orvo.fbk";
  s.Backup(C.Banco.Arquivo(), vBackup);
  const QByteArray vDados = teste::LerArquivo(vBackup);
  ASSERT_TRUE(QFile::remove(vBackup));
  const QString vRestaurado = C.Banco.PastaBanco() + "orvo_restaurado.fdb";

  // Pieces smaller and larger than the server asks for: all rows arrive,
  // and the server's lines come through as with a file.
  for (const std::size_t vPeca : {std::size_t(1000), std::size_t(1) << 20}) {
    SCOPED_TRACE(vPeca);
    Linhas.clear();
    TFonte vFonte{vDados};
    vFonte.Peca = vPeca;
    s.RestaurarDoFluxo(std::ref(vFonte), vRestaurado, 4096, 4096);
    EXPECT_EQ(vFonte.Posicao, vDados.size());
    EXPECT_GT(Linhas.size(), 10);
    fb::TConexaoFB c;
    c.Conectar("127.0.0.1:" + vRestaurado, teste::Usuario(), teste::Senha());
    EXPECT_EQ(c.Executar("SELECT COUNT(*) FROM volume").Campos[0].Inteiro, 40000);
    EXPECT_EQ(c.Executar("SELECT mon$page_size FROM mon$database").Campos[0].Inteiro, 4096);
    c.Desconectar();
    ASSERT_TRUE(QFile::remove(vRestaurado));
  }
  EXPECT_FALSE(MotorCarregado());

  // A stream cut short fails with the server's text, never as restored.
  TFonte vCurta{vDados};
  vCurta.Corte = vDados.size() / 2;
  try {
    s.RestaurarDoFluxo(std::ref(vCurta), vRestaurado, 4096, 4096);
    ADD_FAILURE() << "half a backup was restored";
  } catch (const EErro &e) {
    EXPECT_FALSE(e.Mensagem().isEmpty());
  }

  // A stop while the server waits for data ends the call within a generous
  // bound, and the service with it: the next restore works.
  TCancelamento vParada;
  TFonte vLenta{vDados};
  vLenta.Peca = 4096;
  QElapsedTimer vRelogio;
  auto vParar = [&](unsigned char *p, std::size_t n) {
    if (vLenta.Posicao >= vDados.size() / 3 && !vParada.Cancelado()) {
      vParada.Cancelar();
      vRelogio.start();
    }
    return vLenta(p, n);
  };
  EXPECT_THROW(s.RestaurarDoFluxo(vParar, vRestaurado, 4096, 4096, true, &vParada), ECancelado);
  EXPECT_LT(vRelogio.elapsed(), 5000);
  EXPECT_LT(vLenta.Posicao, vDados.size());
  TFonte vDeNovo{vDados};
  s.RestaurarDoFluxo(std::ref(vDeNovo), vRestaurado, 4096, 4096);
  fb::TConexaoFB c;
  c.Conectar("127.0.0.1:" + vRestaurado, teste::Usuario(), teste::Senha());
  EXPECT_EQ(c.Executar("SELECT COUNT(*) FROM volume").Campos[0].Inteiro, 40000);
}

INSTANTIATE_TEST_SUITE_P(Protocolos, TServicoTeste, ::testing::Values(P::psLocal, P::psTCPIP),
                         [](const auto &i) {
                           return i.param == P::psLocal ? std::string("Local")
                                                        : std::string("TCPIP");
                         });

} // namespace
