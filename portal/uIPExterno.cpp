#include "uIPExterno.h"

QString GetIPExternoOrvo() { return "ERRO"; }
