#pragma once
// The monthly archives kept beside the weekday ones: "mensal/orvo_AAAA-MM.zip"
// in the folder of a destination's weekday archive, so that a problem found
// after a week (or a month) still has a good copy to go back to.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class TCancelamento;

namespace mensais {

// How many monthly archives are kept when the setting is missing or wrong.
inline constexpr int cCopiasPadrao = 12;

// [BACKUP] COPIAS_MENSAIS as the installation's settings file gives it:
// a whole number >= 0 (0: none are kept). Another value gives the default
// and, in pAviso, the line that says so; pAviso is empty otherwise.
int LerQuantidade(const QString &pValor, QString &pAviso);

// The monthly folder of a weekday archive: its own folder + "mensal/".
QString PastaMensal(const QString &pArquivoSemana);
// The month's archive in a monthly folder: pPasta + "orvo_AAAA-MM.zip".
QString ArquivoDoMes(const QString &pPasta, const QDate &pDia);

// The monthly archives of a folder (names exactly "orvo_DDDD-DD.zip"),
// oldest month first, as full paths.
QStringList ArquivosMensais(const QString &pPasta);

// Whether a monthly archive made in pPastaMensal for an archive in
// pPastaSemana is a copy (its own bytes) rather than a link: the two folders
// lie on different volumes. A folder that does not exist yet is measured by
// the nearest one above it that does.
bool SeriaCopia(const QString &pPastaSemana, const QString &pPastaMensal);

// How the month's archive came to be.
enum class TModo { tmLink, tmCopia };

// Gives pArquivoSemana, complete and read back, the name pMensal: a hard
// link where the volume allows it, otherwise a copy (arquivos::
// CopiarSubstituindo: temporary name, flush, read-back, rename). The link,
// too, is made under the temporary name and then renamed, so that pMensal
// exists only whole. Leftovers of killed runs are removed first. Raises
// EErro (ECancelado on a stop) and leaves no file under pMensal then.
// pConferir: as arquivos::CopiarSubstituindo's, for a copy.
TModo Guardar(const QString &pArquivoSemana, const QString &pMensal,
              const TCancelamento *pCancelamento,
              const std::function<void(const QString &pCopia)> &pConferir = {});

// Deletes the monthly archives of pPasta beyond the newest pQuantidade (by
// the month in the name); nothing else in the folder is touched. The names
// deleted.
QStringList ManterMaisNovos(const QString &pPasta, int pQuantidade);

} // namespace mensais
