// A field guarded by a mutex, read without it: the analysis must refuse it.
#include "varrow/system/thread.h"
#include "varrow/system/thread_annotations.h"

struct counter {
    varrow::system::mutex mutex;
    int value VARROW_GUARDED_BY(mutex) = 0;

    int read_unlocked() { return value; }
    int read_locked() {
        varrow::system::mutex_lock lock(mutex);
        return value;
    }
};
