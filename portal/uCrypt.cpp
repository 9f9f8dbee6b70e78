#include "uCrypt.h"
