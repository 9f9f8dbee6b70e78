#pragma once
// The supervisor password of the hour: six characters derived from the day,
// the month and the hour of a moment on the computer's clock.
//
// The derivation constants are the installation's key. They are read from
// "orvobackup.ini", section [SUPERVISOR], keys KD, KH, K1, K2, K3, P1..P6 and
// Q1..Q6; a key left out takes the program's default. Every value must keep
// each intermediate group at its two-character width (see TConstantesSenha).
#include <QDateTime>
#include <QString>
#include <array>

struct TConstantesSenha {
  int KD = 7;                             // 0..8: Dia * KD <= 255, two hexadecimal digits
  int KH = 3;                             // 0..9: Hora * KH <= 207
  int K1 = 3;                             // 0..3: Hora * K1 + Mes <= 99
  int K2 = 2;                             // 0..3 and Hora * K2 + K3 <= 99
  int K3 = 5;                             // 0..9
  std::array<int, 6> P{3, 5, 2, 6, 4, 1}; // positions 1..6
  std::array<int, 6> Q{4, 2, 6, 1, 3, 5}; // positions 1..6

  // The installation's values; raises EErro naming the key when one is not a
  // whole number in its range (the value itself is never shown).
  static TConstantesSenha Ler();
};

QString InverteString(const QString &pStr);
QString SenhaHexa(const QDateTime &pDataHora);
QString SenhaDos(const QDateTime &pDataHora);
QString SenhaMista(const QDateTime &pDataHora);
QString SenhaSupervisor(const QDateTime &pDataHora);

// The same with explicit constants.
QString SenhaHexa(const QDateTime &pDataHora, const TConstantesSenha &pK);
QString SenhaDos(const QDateTime &pDataHora, const TConstantesSenha &pK);
QString SenhaMista(const QDateTime &pDataHora, const TConstantesSenha &pK);
QString SenhaSupervisor(const QDateTime &pDataHora, const TConstantesSenha &pK);
