#include "reader/archive/element_layout.h"
#include "reader/state/process_state.h"
