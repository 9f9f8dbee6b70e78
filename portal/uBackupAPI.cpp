#include "uBackupAPI.h"

QString TRequisicaoBackup::PostIntranetBackup() { return QString(); }
