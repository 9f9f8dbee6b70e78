#pragma once
// The values an installation supplies and the program keeps nowhere in its
// code: "orvobackup.ini" beside the executable (and the suite's "orvo.ini"
// there), read with the profile rules at every call. Every key read is one
// of uEsquemaConfig.h. Secrets read here are never logged or shown.
#include "uEsquemaConfig.h"

#include <QString>

class TConfigInstalacao {
public:
  static QString Arquivo();
  // "orvo.ini", the suite's own settings beside the executable.
  static QString ArquivoSuite();
  // The key's value in its file; its default when the key is missing (a key
  // present with nothing after "=" gives empty text).
  static QString Valor(const cfg::TChaveConfig &pChave);
  // The same by names, for orvobackup.ini: pPadrao when the key is missing.
  // Raises EErro for a section and key that uEsquemaConfig.h does not declare.
  static QString Valor(const QString &pSecao, const QString &pChave,
                       const QString &pPadrao = QString());
  // Raises EErro, naming the file and this process's account, when a
  // settings file is there but this account cannot read it: every key of it
  // would otherwise read as missing (the database password among them, and
  // the off-site copies would silently stop).
  static void ConferirLeitura();
  // One warning line when users other than the owner may read the file
  // (it holds the database password and the portal credentials); empty
  // otherwise. The program keeps working either way.
  static QString AvisoPermissoes();

  // [BANCO] USUARIO / SENHA, falling back to Firebird's own ISC_USER and
  // ISC_PASSWORD environment variables when the file leaves them empty.
  static QString UsuarioBanco();
  static QString SenhaBanco();
  // [BANCO] SENHA_RESTAURACAO: the password of the test restore (ISC_PASSWORD
  // when the file leaves it empty).
  static QString SenhaRestauracao();
};
