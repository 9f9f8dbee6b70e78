#include "uFuncoesSenhaOrvo.h"

#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uRegional.h"

namespace {
int LerConstante(const cfg::TChaveConfig &pChave, int pMinimo, int pMaximo) {
  const QString vTexto = TConfigInstalacao::Valor(pChave);
  bool ok = false;
  const int v = vTexto.trimmed().toInt(&ok);
  if (!ok || v < pMinimo || v > pMaximo)
    throw EErro(QString("Valor inválido para %1 na seção [%2] de \"orvobackup.ini\".")
                    .arg(QString::fromLatin1(pChave.Chave), QString::fromLatin1(pChave.Secao)));
  return v;
}

int LerInteiro(const QString &pTexto) {
  bool ok = false;
  const int v = pTexto.toInt(&ok);
  if (!ok)
    throw EErro(QString("'%1' is not a valid integer value").arg(pTexto));
  return v;
}

// Dia and Mes from the date written as "dd/mm/yy"; Hora from the first two
// characters of the regional long time.
int Dia(const QDateTime &d) { return LerInteiro(regional::Formatar("dd/mm/yy", d).mid(0, 2)); }
int Mes(const QDateTime &d) { return LerInteiro(regional::Formatar("dd/mm/yy", d).mid(3, 2)); }
// A long time with a one-digit hour, such as "9:05:00", would yield "9:" and raise in LerInteiro.
int Hora(const QDateTime &d) { return LerInteiro(regional::HoraLonga(d.time()).left(2)); }

// Padding widens but never cuts: 256 would give "100" and shift every later position.
QString Hex2(int x) { return QString::number(x, 16).toUpper().rightJustified(2, u'0'); }
QString Dec2(int x) { return QString::number(x).rightJustified(2, u'0'); }
QChar Em(const QString &s, int pPosicao) { return s.at(pPosicao - 1); }
} // namespace

TConstantesSenha TConstantesSenha::Ler() {
  static constexpr const cfg::TChaveConfig *cP[] = {&cfg::cSupervisorP1, &cfg::cSupervisorP2,
                                                    &cfg::cSupervisorP3, &cfg::cSupervisorP4,
                                                    &cfg::cSupervisorP5, &cfg::cSupervisorP6};
  static constexpr const cfg::TChaveConfig *cQ[] = {&cfg::cSupervisorQ1, &cfg::cSupervisorQ2,
                                                    &cfg::cSupervisorQ3, &cfg::cSupervisorQ4,
                                                    &cfg::cSupervisorQ5, &cfg::cSupervisorQ6};
  TConstantesSenha k;
  k.KD = LerConstante(cfg::cSupervisorKD, 0, 8);
  k.KH = LerConstante(cfg::cSupervisorKH, 0, 9);
  k.K1 = LerConstante(cfg::cSupervisorK1, 0, 3);
  k.K2 = LerConstante(cfg::cSupervisorK2, 0, 3);
  k.K3 = LerConstante(cfg::cSupervisorK3, 0, 9); // with K2 <= 3, 23 * K2 + K3 <= 78
  for (int i = 0; i < 6; ++i) {
    k.P[i] = LerConstante(*cP[i], 1, 6);
    k.Q[i] = LerConstante(*cQ[i], 1, 6);
  }
  return k;
}

QString InverteString(const QString &pStr) {
  QString r;
  r.reserve(pStr.size());
  for (qsizetype i = pStr.size() - 1; i >= 0; --i)
    r += pStr.at(i);
  return r;
}

QString SenhaHexa(const QDateTime &pDataHora, const TConstantesSenha &k) {
  return Hex2(Dia(pDataHora) * k.KD) + Hex2(Mes(pDataHora)) + Hex2(Hora(pDataHora) * k.KH);
}

// With the default constants, day 15, month 8 and hour 14 give 29, 50 and 33: "295033".
QString SenhaDos(const QDateTime &pDataHora, const TConstantesSenha &k) {
  const int h = Hora(pDataHora);
  return Dec2(h + Dia(pDataHora)) + Dec2(h * k.K1 + Mes(pDataHora)) + Dec2(h * k.K2 + k.K3);
}

QString SenhaMista(const QDateTime &pDataHora, const TConstantesSenha &k) {
  const QString t1 = SenhaHexa(pDataHora, k);
  const QString t2 = InverteString(SenhaDos(pDataHora, k));
  // Two decimal digits make at most 99, hexadecimal 63, so Hex2 keeps the result at six
  // characters. For the same moment t2 is "330592", the digits 9 and 3 make 93, written "5D", and
  // the result is "05DA56".
  const int vMeio = LerInteiro(QString(Em(t2, k.P[1])) + Em(t2, k.P[2]));
  return Em(t1, k.P[0]) + Hex2(vMeio) + Em(t1, k.P[3]) + Em(t2, k.P[4]) + Em(t1, k.P[5]);
}

QString SenhaSupervisor(const QDateTime &pDataHora, const TConstantesSenha &k) {
  const QString s1 = SenhaHexa(pDataHora, k);
  const QString s2 = InverteString(SenhaMista(pDataHora, k));
  const QString s3 = InverteString(SenhaDos(pDataHora, k));
  return QString(Em(s1, k.Q[0])) + Em(s2, k.Q[1]) + Em(s2, k.Q[2]) + Em(s2, k.Q[3]) +
         Em(s3, k.Q[4]) + Em(s2, k.Q[5]);
}

QString SenhaHexa(const QDateTime &d) { return SenhaHexa(d, TConstantesSenha::Ler()); }
QString SenhaDos(const QDateTime &d) { return SenhaDos(d, TConstantesSenha::Ler()); }
QString SenhaMista(const QDateTime &d) { return SenhaMista(d, TConstantesSenha::Ler()); }
// The constants are requested on each call, so an invalid setting raises here, before anything is
// derived.
QString SenhaSupervisor(const QDateTime &d) { return SenhaSupervisor(d, TConstantesSenha::Ler()); }
