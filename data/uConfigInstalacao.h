#pragma once
// The values an installation supplies and the program keeps nowhere in its
// code: "orvobackup.ini" beside the executable, read with the profile rules
// at every call. Secrets read here are never logged or shown.
#include <QString>

class TConfigInstalacao {
public:
  static QString Arquivo();
  static QString Valor(const QString &pSecao, const QString &pChave,
                       const QString &pPadrao = QString());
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
