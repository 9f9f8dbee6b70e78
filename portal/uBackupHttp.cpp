#include "uBackupHttp.h"
