#include "reader/extraction/read_archive.h"
