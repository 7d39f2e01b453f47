#pragma once
// Marks for clang's thread-safety analysis (-Wthread-safety): which lock
// guards a field, which functions need it held, which take or give it up.
// Other compilers ignore them. The layering test compiles the users with
// clang and the analysis on, so a guarded field touched without its lock
// fails the build of that test.

#if defined(__clang__)
#define VARROW_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VARROW_THREAD_ANNOTATION(x)
#endif

// A class whose objects are locks.
#define VARROW_CAPABILITY(name) VARROW_THREAD_ANNOTATION(capability(name))
// A class whose objects hold a lock for their lifetime.
#define VARROW_SCOPED_CAPABILITY VARROW_THREAD_ANNOTATION(scoped_lockable)
// A field that may be used only while `lock` is held.
#define VARROW_GUARDED_BY(lock) VARROW_THREAD_ANNOTATION(guarded_by(lock))
// A function that may be called only while the locks are held.
#define VARROW_REQUIRES(...) VARROW_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that may be called only while the locks are not held.
#define VARROW_EXCLUDES(...) VARROW_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the locks (the object itself when none is named).
#define VARROW_ACQUIRE(...) VARROW_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that gives the locks up (the object itself when none is named).
#define VARROW_RELEASE(...) VARROW_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
