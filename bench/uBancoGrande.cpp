/*
 * Fills a new table with generated rows, batch after batch, until the server's own backup of the
 * database is large enough. A row estimate puts off the first backup, and the size of the finished
 * file alone ends the loop. One connection inserts the rows while a separate service object, given
 * the same login, makes the backups.
 */
#include "uBancoGrande.h"

#include "uFirebird.h"
#include "uServicoFirebird.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace bench {

QString Usuario() {
  const QString v = qEnvironmentVariable("ISC_USER");
  return v.isEmpty() ? QString("SYSDBA") : v;
}

QString Senha() { return qEnvironmentVariable("ISC_PASSWORD"); }

void EncherAteBackup(const QString &pBanco, const QString &pBackup, qint64 pAlvo) {
  fb::TConexaoFB c;
  c.Conectar("127.0.0.1:" + pBanco, Usuario(), Senha());
  c.Executar("CREATE TABLE hospedagem (id INTEGER NOT NULL PRIMARY KEY, hospede VARCHAR(60),"
             " documento VARCHAR(14), endereco VARCHAR(100), cidade VARCHAR(40),"
             " valor NUMERIC(12,2), entrada DATE, saida DATE, obs VARCHAR(200))");
  TServicoFirebird s;
  s.Usuario = Usuario();
  s.Senha = Senha();
  s.Host = "127.0.0.1";
  qint64 vLinhas = 0;
  const int cLote = 250000;
  QElapsedTimer t;
  t.start();
  for (;;) {
    // At 200 bytes a row, a target of 500,000,000 is reached after ten batches (2,500,000 rows),
    // and only then is a backup tried. If the file is still short, each further batch is followed
    // by another backup.
    const qint64 vEstimado = vLinhas * 200;
    if (vEstimado >= pAlvo) {
      s.Backup(pBanco, pBackup);
      // The server writes the file and this process measures it, so both must reach pBackup under
      // the same path.
      if (QFileInfo(pBackup).size() >= pAlvo)
        break;
    }
    // The loop runs inside the server, one statement a batch. Ids start at the rows already
    // inserted, so the second batch takes 250000 to 499999 and the primary key never repeats.
    c.Executar(QString("EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE b INTEGER = %1; BEGIN"
                       " WHILE (i < %2) DO BEGIN"
                       " INSERT INTO hospedagem VALUES (:b + :i,"
                       " 'Hóspede ' || MOD((:b + :i) * 7919, 100003) || ' da Silva Souza',"
                       " LPAD(MOD((:b + :i) * 104729, 99999999999), 11, '0'),"
                       " 'Rua das Palmeiras ' || MOD(:i, 5000) || ', apto ' || MOD(:i * 31, 300),"
                       " CASE MOD(:i, 4) WHEN 0 THEN 'Florianópolis' WHEN 1 THEN 'São Paulo'"
                       " WHEN 2 THEN 'Porto Alegre' ELSE 'Curitiba' END,"
                       " MOD((:b + :i) * 13, 100000) / 100.0,"
                       " DATEADD(MOD(:i, 3650) DAY TO DATE '2015-01-01'),"
                       " DATEADD(MOD(:i, 3650) + 3 DAY TO DATE '2015-01-01'),"
                       " 'Reserva ' || (:b + :i) || ' quarto ' || MOD(:i, 300) ||"
                       " ' tarifa padrão com café da manhã incluso');"
                       " i = i + 1; END END")
                   .arg(vLinhas)
                   .arg(cLote));
    vLinhas += cLote;
  }
  c.Desconectar();
  std::printf("database: %lld rows filled and backed up by the server in %.1f s\n",
              static_cast<long long>(vLinhas), double(t.elapsed()) / 1000);
}

} // namespace bench
