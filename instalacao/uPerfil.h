#pragma once
// Reader for Windows profile files ("orvo.ini", "orvobackup.ini") with the
// rules of the system's profile-string reader: section and key names without
// regard to case, blanks around a value dropped, a value in matching quotes
// loses them, a key present with nothing after "=" gives empty text (not the
// default), values cut at 2047 characters. The file is read at every call.
#include <QString>

class TArquivoPerfil {
public:
  explicit TArquivoPerfil(QString pArquivo) : FArquivo(std::move(pArquivo)) {}
  QString ReadString(const QString &pSecao, const QString &pChave, const QString &pPadrao) const;
  // Whether the key is present (with any value, empty included).
  bool Existe(const QString &pSecao, const QString &pChave) const;

private:
  bool Ler(const QString &pSecao, const QString &pChave, QString &pValor) const;
  QString FArquivo;
};
