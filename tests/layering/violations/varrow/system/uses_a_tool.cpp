#include "varrow/system/file.h"
#include "tools/chunkpack/report.h"
