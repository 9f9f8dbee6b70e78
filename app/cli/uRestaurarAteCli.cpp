// orvobackup-cli --restaurar-ate: the state of the database at a recorded
// hour, rebuilt by the server from the increments (a level 0 and at most one
// level 1) into a new database. The files used and the moment restored on
// standard output; the outcome on standard error.
#include "uArquivoZip.h"
#include "uArquivos.h"
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uDados.h"
#include "uDadosExecucao.h"
#include "uErro.h"
#include "uIncrementos.h"
#include "uServicoFirebird.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

QDateTime LerMomento(const QString &pTexto) {
  for (const char *vFormato : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
    const QDateTime v = QDateTime::fromString(pTexto.trimmed(), vFormato);
    if (v.isValid())
      return v;
  }
  return {};
}

// Removes the unpacked levels on every way out.
struct TTemporarios {
  QStringList Arquivos;
  ~TTemporarios() {
    for (const QString &v : Arquivos)
      QFile::remove(v);
  }
};

} // namespace

int RestaurarAteCli(const char *pMomento, const char *pDestino) {
  static TCancelamento vCancelamento;
  QString vDestino;
  bool vCriado = false;
  try {
    const QDateTime vMomento = LerMomento(QString::fromLocal8Bit(pMomento));
    if (!vMomento.isValid())
      throw EErro(QString("Momento inválido: \"%1\" (use AAAA-MM-DD HH:MM[:SS]).")
                      .arg(QString::fromLocal8Bit(pMomento)));
    vDestino = QFileInfo(QString::fromLocal8Bit(pDestino)).absoluteFilePath();
    if (QFileInfo::exists(vDestino) || QFileInfo(vDestino).isSymLink())
      throw EErro(QString("O destino \"%1\" já existe; escolha um arquivo novo.").arg(vDestino));
    ConectarComPedidosDesviados(vCancelamento);
    const QStringList vDestinos = {arquivos::PastaDestino(TdmDados::CaminhoBackup1()),
                                   arquivos::PastaDestino(TdmDados::CaminhoBackup2())};
    const incrementos::TEstadoIncrementos vEstado = incrementos::LerEstado();
    const QList<incrementos::TIncremento> vCadeia = incrementos::CadeiaAte(vEstado, vMomento);
    if (vCadeia.isEmpty())
      throw EErro(QString("Nenhum incremento verificado cobre o momento %1.")
                      .arg(vMomento.toString("yyyy-MM-dd HH:mm:ss")));
    // Each file from the first destination, else the second.
    QStringList vArquivos;
    for (const incrementos::TIncremento &i : vCadeia) {
      QString vAchado;
      for (const QString &d : vDestinos)
        if (vAchado.isEmpty() && !d.isEmpty() &&
            QFileInfo::exists(incrementos::PastaIncrementos(d) + i.Arquivo))
          vAchado = incrementos::PastaIncrementos(d) + i.Arquivo;
      if (vAchado.isEmpty())
        throw EErro(
            QString("O arquivo do incremento \"%1\" não está em nenhum destino.").arg(i.Arquivo));
      vArquivos << vAchado;
      std::fprintf(stdout, "Usando: %s\n", qUtf8Printable(vAchado));
    }
    std::fflush(stdout);

    // The server reads plain files: each level unpacked beside the new
    // database, where the server writes anyway.
    const QString vSenha = LerSenhaArquivo();
    TTemporarios vTemporarios;
    QStringList vNiveis;
    for (int n = 0; n < vArquivos.size(); ++n) {
      const QString vNivel = vDestino + QString(".nivel%1.tmp").arg(n);
      QFile f(vNivel);
      if (f.exists() || !f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EErro(QString("Não foi possível criar \"%1\".").arg(vNivel));
      vTemporarios.Arquivos << vNivel;
      f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
      arquivozip::ExtrairEntrada(vArquivos[n], incrementos::NomeEntrada(vArquivos[n]), f, vNivel,
                                 &vCancelamento, nullptr, vSenha);
      f.close();
      vNiveis << vNivel;
    }
    TServicoFirebird s = TServicoFirebird::ParaRestauracao(TdmDados::PegarDadosIni());
    s.OnProgress = [](const QString &pLinha) {
      std::fprintf(stdout, "%s\n", qUtf8Printable(pLinha));
      std::fflush(stdout);
    };
    vCriado = true;
    s.RestaurarNiveis(vNiveis, vDestino);
    std::fprintf(stderr, "Banco de dados restaurado: %s\nMomento restaurado: %s\n",
                 qUtf8Printable(vDestino),
                 qUtf8Printable(vCadeia.last().Momento.toString("yyyy-MM-dd HH:mm:ss")));
    return 0;
  } catch (const std::exception &e) {
    // A rebuild cut short leaves nothing behind.
    if (vCriado && QFileInfo::exists(vDestino))
      QFile::remove(vDestino);
    std::fprintf(stderr, "Restauração não concluída: %s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  return 1;
}
