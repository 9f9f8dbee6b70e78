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
#include <functional>
#include <utility>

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

// An archive of the chain: in pPasta first (when given), then in the first
// destination's incremental/, else the second's.
QString Procurar(const QString &pNome, const QString &pPasta) {
  QStringList vPastas;
  if (!pPasta.isEmpty())
    vPastas << pPasta;
  for (const QString &d : {arquivos::PastaDestino(TdmDados::CaminhoBackup1()),
                           arquivos::PastaDestino(TdmDados::CaminhoBackup2())})
    if (!d.isEmpty())
      vPastas << incrementos::PastaIncrementos(d);
  for (const QString &p : vPastas)
    if (QFileInfo::exists(p + pNome)) {
      std::fprintf(stdout, "Usando: %s\n", qUtf8Printable(p + pNome));
      std::fflush(stdout);
      return p + pNome;
    }
  throw EErro(QString("O arquivo do incremento \"%1\" não está em nenhum destino.").arg(pNome));
}

// The chain pCadeia names (its archives and the moment they rebuild, found
// once the database is connected) rebuilt into the new database pDestino.
int Reconstruir(const char *pDestino,
                const std::function<std::pair<QStringList, QDateTime>()> &pCadeia) {
  static TCancelamento vCancelamento;
  QString vDestino;
  bool vCriado = false;
  try {
    vDestino = QFileInfo(QString::fromLocal8Bit(pDestino)).absoluteFilePath();
    if (QFileInfo::exists(vDestino) || QFileInfo(vDestino).isSymLink())
      throw EErro(QString("O destino \"%1\" já existe; escolha um arquivo novo.").arg(vDestino));
    ConectarComPedidosDesviados(vCancelamento);
    const auto [vArquivos, vMomentoRestaurado] = pCadeia();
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
                 qUtf8Printable(vMomentoRestaurado.toString("yyyy-MM-dd HH:mm:ss")));
    return 0;
  } catch (const std::exception &e) {
    // A rebuild cut short leaves nothing behind.
    if (vCriado && QFileInfo::exists(vDestino))
      QFile::remove(vDestino);
    std::fprintf(stderr, "Restauração não concluída: %s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  return 1;
}

} // namespace

int RestaurarAteCli(const char *pMomento, const char *pDestino) {
  const QDateTime vMomento = LerMomento(QString::fromLocal8Bit(pMomento));
  if (!vMomento.isValid()) {
    std::fprintf(stderr, "Restauração não concluída: %s\n",
                 qUtf8Printable(QString("Momento inválido: \"%1\" (use AAAA-MM-DD HH:MM[:SS]).")
                                    .arg(QString::fromLocal8Bit(pMomento))));
    return 1;
  }
  return Reconstruir(pDestino, [&] {
    const QList<incrementos::TIncremento> vCadeia =
        incrementos::CadeiaAte(incrementos::LerEstado(), vMomento);
    if (vCadeia.isEmpty())
      throw EErro(QString("Nenhum incremento verificado cobre o momento %1.")
                      .arg(vMomento.toString("yyyy-MM-dd HH:mm:ss")));
    QStringList vArquivos;
    for (const incrementos::TIncremento &i : vCadeia)
      vArquivos << Procurar(i.Arquivo, {});
    return std::pair(vArquivos, vCadeia.last().Momento);
  });
}

bool EhArquivoDeIncremento(const char *pArquivoZip) {
  QDateTime m;
  int n = 0;
  return incrementos::LerNome(QString::fromLocal8Bit(pArquivoZip), m, n);
}

int RestaurarIncrementoCli(const char *pArquivoZip, const char *pDestino) {
  const QString vArquivo = QFileInfo(QString::fromLocal8Bit(pArquivoZip)).absoluteFilePath();
  return Reconstruir(pDestino, [&] {
    QDateTime vMomento;
    int vNivel = 0;
    incrementos::LerNome(vArquivo, vMomento, vNivel);
    if (!QFileInfo::exists(vArquivo))
      throw EErro(QString("O arquivo \"%1\" não existe.").arg(vArquivo));
    const QString vPasta = QFileInfo(vArquivo).absolutePath() + "/";
    if (vNivel == 0)
      return std::pair(QStringList{vArquivo}, vMomento);
    // Its base: the one the chain recorded, else the newest level 0 before
    // it beside it.
    QString vBase;
    try {
      for (const incrementos::TIncremento &i : incrementos::LerEstado().Lista)
        if (i.Arquivo == QFileInfo(vArquivo).fileName())
          vBase = i.Base;
    } catch (const std::exception &) {
      // A damaged state file: the folder tells.
    }
    if (vBase.isEmpty()) {
      QDateTime vMaisNova;
      for (const QString &n : QDir(vPasta).entryList({"orvo_*_nivel0.zip"}, QDir::Files)) {
        QDateTime m;
        int l = 0;
        if (incrementos::LerNome(n, m, l) && m < vMomento &&
            (!vMaisNova.isValid() || m > vMaisNova)) {
          vMaisNova = m;
          vBase = n;
        }
      }
    }
    if (vBase.isEmpty())
      throw EErro(QString("O nível 0 do incremento \"%1\" não foi encontrado.").arg(vArquivo));
    return std::pair(QStringList{Procurar(vBase, vPasta), vArquivo}, vMomento);
  });
}
