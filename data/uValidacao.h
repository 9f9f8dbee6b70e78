#pragma once
// The database's health through the server: a validation (online, of the
// live database, or full, of a scratch copy nobody uses) turned into one
// outcome with the server's first lines, and the header's transaction
// numbers. Nothing here mends anything.
#include "uEstadoSaude.h"

#include <QString>
#include <QStringList>

class TServicoFirebird;
namespace fb {
class TConexaoFB;
}

namespace validacao {

// The outcome of the online validation's lines: errors when the server
// reported damage anywhere; could not validate when it gave a table up (its
// lock not taken in time) or did not reach its end; clean otherwise. Linhas
// gets the lines that say so, without the server's clock.
TValidacaoBanco Classificar(const QStringList &pLinhas);

// The live database pBanco validated online (each table's lock waited for
// at most pEsperaTravaSegundos); a service that cannot run is "could not
// validate" with its reason. Never raises but for a stop.
TValidacaoBanco ValidarOnline(TServicoFirebird &pServico, const QString &pBanco,
                              int pEsperaTravaSegundos);
// A database nobody uses (the scratch copy of a verified run) validated
// fully; the same outcomes.
TValidacaoBanco ValidarCopia(TServicoFirebird &pServico, const QString &pBanco);

// The first lines of what a validation found, for a reason or a notice.
QString Resumo(const TValidacaoBanco &pValidacao, int pLinhas = 5);

// The header of the database pConexao is attached to. Raises EErro.
TTransacoesBanco LerTransacoes(fb::TConexaoFB &pConexao);

} // namespace validacao
